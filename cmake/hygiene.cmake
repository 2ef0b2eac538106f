# One target carries the warning and Qt hygiene flags; every target links it.
add_library(tonvale_hygiene INTERFACE)
target_compile_options(tonvale_hygiene INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(tonvale_hygiene INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH
    QT_DEPRECATED_WARNINGS)
if(TONVALE_WERROR)
    # GCC 12 at -O2 reports Qt's own qToLittleEndian into a QByteArray as a
    # stringop-overflow (a known false positive); it stays a warning.
    target_compile_options(tonvale_hygiene INTERFACE -Werror -Wno-error=stringop-overflow)
endif()
if(TONVALE_SANITIZE)
    target_compile_options(tonvale_hygiene INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tonvale_hygiene INTERFACE -fsanitize=address,undefined)
endif()
