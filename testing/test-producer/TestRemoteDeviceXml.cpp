/*
 * Holds the register description that the remote port serves from its read-only document address.
 * Each feature maps to a 4-byte little-endian register at the offsets named in the header, all
 * behind the port named Device.
 */
#include "TestRemoteDeviceXml.h"

namespace test_remote_device {

// Returns a static raw string literal that lives for the whole program; the port copies it and
// declares size() + 1 bytes, so the closing NUL lands in port memory too. Width and
// DeviceTemperature are NoCache, so every read of them reaches the port. DeviceTemperature is
// indexed by the selector register with offset 4: selector 1 reads the float at 0x020 + 4 * 1 =
// 0x024, where the port stores the second temperature. PayloadSize is read-only and holds the
// value the port wrote at start. Each command writes its CommandValue 1 into its own register.
const char* Document() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="TestDevice" VendorName="Korvel" StandardNameSpace="None" SchemaMajorVersion="1"
    SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="7A0B2C1D-0001-4E5F-9A8B-000000000001" VersionGuid="7A0B2C1D-0001-4E5F-9A8B-000000000002">
  <Category Name="Root">
    <pFeature>Width</pFeature><pFeature>Height</pFeature><pFeature>PixelFormat</pFeature>
    <pFeature>PayloadSize</pFeature><pFeature>TLParamsLocked</pFeature><pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature><pFeature>DeviceTemperatureSelector</pFeature>
    <pFeature>DeviceTemperature</pFeature>
  </Category>
  <!-- Read anew every time: tests watch a read of Width reach the device (or find it gone). -->
  <IntReg Name="Width"><Address>0x000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>LittleEndian</Endianess></IntReg>
  <IntReg Name="Height"><Address>0x004</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>LittleEndian</Endianess></IntReg>
  <Enumeration Name="PixelFormat">
    <EnumEntry Name="Mono8"><Value>0x01080001</Value></EnumEntry>
    <EnumEntry Name="Mono16"><Value>0x01100007</Value></EnumEntry>
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg"><Address>0x008</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <IntReg Name="PayloadSize"><Address>0x00C</Address><Length>4</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <IntReg Name="TLParamsLocked"><Address>0x010</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <Command Name="AcquisitionStart"><pValue>AcquisitionStartReg</pValue><CommandValue>1</CommandValue></Command>
  <IntReg Name="AcquisitionStartReg"><Address>0x014</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <Command Name="AcquisitionStop"><pValue>AcquisitionStopReg</pValue><CommandValue>1</CommandValue></Command>
  <IntReg Name="AcquisitionStopReg"><Address>0x018</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <Enumeration Name="DeviceTemperatureSelector">
    <EnumEntry Name="Sensor"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Mainboard"><Value>1</Value></EnumEntry>
    <pValue>DeviceTemperatureSelectorReg</pValue>
    <pSelected>DeviceTemperature</pSelected>
  </Enumeration>
  <IntReg Name="DeviceTemperatureSelectorReg"><Address>0x01C</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
  <FloatReg Name="DeviceTemperature"><Address>0x020</Address><pIndex Offset="4">DeviceTemperatureSelectorReg</pIndex>
    <Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable>
    <Endianess>LittleEndian</Endianess><Unit>C</Unit></FloatReg>
  <Port Name="Device"/>
</RegisterDescription>
)";
}

}  // namespace test_remote_device
