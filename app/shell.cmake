# The windows of the program (library dv_app) and the executable dorvane.

# Small pictures (tool bar, splash, tray ...) are drawn at build time.
add_executable(dv_make_pictures pictures/make_pictures.cpp)
target_link_libraries(dv_make_pictures PRIVATE Qt6::Gui)
set_target_properties(dv_make_pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(DV_PICTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/pictures)
# The program icon (windows, tray, launcher entry) at the sizes of the desktop's
# icon theme; run.sh installs these program_SIZE.png from here.
set(DV_PROGRAM_ICON_SIZES 16 32 48 64 128 256)
set(DV_PICTURES)
foreach(name add_record add_user add_region settings print previous next music help splash user_admin tray)
  list(APPEND DV_PICTURES ${DV_PICTURE_DIR}/${name}.png)
endforeach()
foreach(size ${DV_PROGRAM_ICON_SIZES})
  list(APPEND DV_PICTURES ${DV_PICTURE_DIR}/program_${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${DV_PICTURES}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:dv_make_pictures> ${DV_PICTURE_DIR}
          ${DV_PROGRAM_ICON_SIZES}
  DEPENDS dv_make_pictures
  COMMENT "Drawing the program's pictures")

add_library(dv_app STATIC
  run_program.cpp run_program.h
  program_icon.cpp program_icon.h
  main_window.cpp main_window.h main_window.ui
  main_window_utilities.cpp
  main_window_reports.cpp
  main_window_maintenance.cpp
  main_window_pages.cpp
  main_window_prints.cpp
  main_window_import.cpp
  splash_window.cpp splash_window.h splash_window.ui
  start_up.cpp start_up.h
  login/login_window.cpp login/login_window.h login/login_window.ui
  login/operator_window.cpp login/operator_window.h login/operator_window.ui
  login/user_admin_window.cpp login/user_admin_window.h login/user_admin_window.ui
)
qt_add_resources(dv_app dv_app_pictures PREFIX /pictures BASE ${DV_PICTURE_DIR} FILES ${DV_PICTURES})
target_link_libraries(dv_app PUBLIC dv_login_model dv_window_support Qt6::Widgets PRIVATE dv_calendar dv_customers dv_regions dv_maintenance dv_reports dv_utilities
  dv_customer_import_window)

add_executable(dorvane main.cpp)
target_link_libraries(dorvane PRIVATE dv_app)
add_dependencies(dorvane shipped_data)
dorvane_program_files(TARGETS dorvane)
