// Who the viewer says it is: the names its settings store and log file are kept under, the
// window title every error box carries, and the versions and addresses of the About box.
#pragma once

namespace ViewerIdentity {

inline constexpr char applicationName[] = "nivraViewer";
inline constexpr char organizationName[] = "Korvel";
inline constexpr char organizationDomain[] = "korvel.com";
inline constexpr char mainWindowTitle[] = "nivra Viewer";
inline constexpr char applicationVersion[] = "4.7.3.0";
inline constexpr char supplementaryPackageVersion[] = "1.7.3";
inline constexpr char copyrightYear[] = "2025";
// Host and path of the product page, without scheme: the About box shows it as the link text.
inline constexpr char productWebAddress[] = "www.korvel.com/nivra";

}  // namespace ViewerIdentity
