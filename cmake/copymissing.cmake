# Copies the files of SOURCE into TARGET that TARGET does not hold yet, so that a rebuild never
# overwrites what the user changed there (cmake -DSOURCE=... -DTARGET=... -P copymissing.cmake).
file(GLOB files "${SOURCE}/*")
foreach(f IN LISTS files)
    get_filename_component(name "${f}" NAME)
    if(NOT EXISTS "${TARGET}/${name}")
        file(COPY "${f}" DESTINATION "${TARGET}")
    endif()
endforeach()
