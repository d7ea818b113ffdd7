# The host build: the compile options of each kind of component, the
# sanitizers, and what the tests need.
enable_testing()
find_package(GTest REQUIRED)

set(TOLVEK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
# The images' own code keeps to what the images allow.
set(TOLVEK_PRODUCT_OPTIONS ${TOLVEK_WARNINGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics)
set(TOLVEK_HOST_OPTIONS ${TOLVEK_WARNINGS})
set(TOLVEK_TEST_OPTIONS ${TOLVEK_WARNINGS})

if(TOLVEK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
