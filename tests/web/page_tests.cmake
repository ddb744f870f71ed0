# The page's tests, added each time ctest runs (TEST_INCLUDE_FILES of
# tests/web), so that what is installed then decides whether they run, not
# what was there when build/ was configured. Without emscripten, Chromium,
# its driver, Selenium or rsvg-convert (which make web draws the app's icons
# with) a single test stands in their place, skipped, whose name says what
# to install (a failure with TIKVOR_WEB_REQUIRED=1).
# Set by the include file that CMakeLists.txt writes: TIKVOR_SOURCE_DIR,
# TIKVOR_PAGE_TEST, TIKVOR_BINARY, TIKVOR_WEB_FIXTURES, TIKVOR_WEB_CACHE.
set(missing "")
execute_process(COMMAND sh -c "command -v emcmake" RESULT_VARIABLE emcmake_missing OUTPUT_QUIET ERROR_QUIET)
if(emcmake_missing)
    list(APPEND missing emscripten)
endif()
foreach(need chromium:/usr/bin/chromium chromium-driver:/usr/bin/chromedriver librsvg2-bin:/usr/bin/rsvg-convert)
    string(REPLACE ":" ";" need ${need})
    list(GET need 1 path)
    if(NOT EXISTS ${path})
        list(GET need 0 package)
        list(APPEND missing ${package})
    endif()
endforeach()
execute_process(COMMAND /usr/bin/python3 -c "import selenium" RESULT_VARIABLE selenium_missing
                OUTPUT_QUIET ERROR_QUIET)
if(selenium_missing)
    list(APPEND missing python3-selenium)
endif()

if(missing)
    list(JOIN missing " " packages)
    set(name "Web (not run, needs: apt-get install ${packages})")
    add_test("${name}" sh -c "[ \"$TIKVOR_WEB_REQUIRED\" = 1 ] && exit 1; exit 77")
    set_tests_properties("${name}" PROPERTIES SKIP_RETURN_CODE 77)
    return()
endif()
add_test(Web.Site make -C ${TIKVOR_SOURCE_DIR} web)
set_tests_properties(Web.Site PROPERTIES FIXTURES_SETUP web_site TIMEOUT 600)
# Web.Accessibility fetches axe-core from the npm registry once, into the
# build directory (TIKVOR_WEB_CACHE); without it the suite is skipped, saying why.
foreach(suite Reports Edits Failures Editor CannotCompile Pages Screens Accessibility Chains ListOrder App TimeRanges Compare)
    add_test(Web.${suite} /usr/bin/python3 ${TIKVOR_PAGE_TEST} --site ${TIKVOR_SOURCE_DIR}/build-web/site/index.html
             --tikvor ${TIKVOR_BINARY} --fixtures ${TIKVOR_WEB_FIXTURES} --cache ${TIKVOR_WEB_CACHE} ${suite})
    set_tests_properties(Web.${suite} PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
