# AddressSanitizer and UndefinedBehaviorSanitizer on every target of the
# build, the libraries' C++ containers annotated too; any finding ends the
# run. Set by the presets that check the code (clang).
option(ZORP_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZORP_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_SANITIZE_VECTOR)
    add_link_options(-fsanitize=address,undefined)
endif()
