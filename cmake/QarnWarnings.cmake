# One warning set for the system's own code in src/, tests/ and bench/. JUCE's module sources,
# which compile inside the targets that link a juce:: module, get none of it, and JUCE's headers
# count as system headers in our files, so only our own code can raise a warning.

option(QARN_WERROR "Turn warnings in the system's own code into errors" OFF)

set(QARN_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wzero-as-null-pointer-constant
    -Wcast-align -Wredundant-decls -Wswitch-enum)
# GCC 12 at -O2 and above reports libstdc++'s own inline code for a literal joined to a temporary
# string ("x" + std::string) as an overlapping memcpy (GCC bug 105329); the warning is about the
# library, never about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QARN_WARNING_FLAGS -Wno-restrict)
endif()
if(QARN_WERROR)
    list(APPEND QARN_WARNING_FLAGS -Werror)
endif()

# Every target made in the directory and below it.
function(qarn_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        qarn_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives the warning set to the C++ sources of the target that lie in src/, tests/ or bench/.
# Source properties are scoped to the directory that made the target, hence TARGET_DIRECTORY.
function(qarn_warn_own_sources target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(targetDir ${target} SOURCE_DIR)
    if(NOT sources)
        return()
    endif()

    set(own)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${targetDir}")
        foreach(root src tests bench)
            if(path MATCHES "^${PROJECT_SOURCE_DIR}/${root}/")
                list(APPEND own "${path}")
            endif()
        endforeach()
    endforeach()
    if(NOT own)
        return()
    endif()

    # JUCE's module folder as a system folder: GCC then ignores the -I the module targets add.
    set(options ${QARN_WARNING_FLAGS})
    foreach(dir IN LISTS QARN_JUCE_MODULE_DIRS)
        list(APPEND options "-isystem${dir}")
    endforeach()
    set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${options})
endfunction()

# Called once at the end of the top-level list, when every target exists.
function(qarn_apply_warnings)
    get_target_property(dirs juce_core INTERFACE_INCLUDE_DIRECTORIES)
    set(QARN_JUCE_MODULE_DIRS ${dirs})
    qarn_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        qarn_warn_own_sources(${target})
    endforeach()
endfunction()
