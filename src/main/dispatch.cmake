# The command dispatcher and the compress_image answer; no GTK. The shell's
# runtime (shared_runtime) comes from whatever links this in.
add_library(vantrel_dispatch STATIC
  ${CMAKE_CURRENT_LIST_DIR}/compress_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_tasks.cpp)
target_include_directories(vantrel_dispatch PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantrel_dispatch PUBLIC vantrel_ipc vantrel_compress)
