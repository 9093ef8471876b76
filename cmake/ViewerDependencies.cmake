# What the viewer and its widget library take from the system: Qt 5 widgets, OpenSceneGraph,
# the Point Cloud Library, libtiff, libpng and Boost. Found once, at the top, so that the
# viewer's libraries and their tests see the same imported targets.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Xml Concurrent Test)
# Qt's test library writes the build folder into every object that uses it, for
# QFINDTESTDATA, which no test here uses: an absolute path in the compile command that keeps
# the compiler cache from serving a clone at another path.
get_target_property(nivra_qt_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(nivra_qt_test_definitions)
  list(FILTER nivra_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
  set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${nivra_qt_test_definitions}")
endif()
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgViewer osgGA osgUtil osgDB)
find_package(Boost REQUIRED COMPONENTS thread filesystem system)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)

# OpenSceneGraph's find module gives variables only.
add_library(nivra_osg INTERFACE)
target_include_directories(nivra_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(nivra_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES})

# PCL's own package configuration fails on Debian 12 (its VTK wants an MPI C target), and
# writing PCD and PLY files needs neither VTK nor MPI: the two libraries and their headers.
find_path(NIVRA_PCL_INCLUDE_DIR pcl/point_types.h PATH_SUFFIXES pcl-1.13 pcl-1.12 REQUIRED)
find_library(NIVRA_PCL_COMMON pcl_common REQUIRED)
find_library(NIVRA_PCL_IO pcl_io REQUIRED)
add_library(nivra_pcl INTERFACE)
target_include_directories(nivra_pcl SYSTEM INTERFACE ${NIVRA_PCL_INCLUDE_DIR})
target_link_libraries(nivra_pcl INTERFACE ${NIVRA_PCL_IO} ${NIVRA_PCL_COMMON} Eigen3::Eigen Boost::filesystem)

# Runs a command under an X server of its own with software OpenGL (testing/xvfb).
set(NIVRA_XVFB_RUN ${PROJECT_SOURCE_DIR}/testing/xvfb/xvfb-run-private)
