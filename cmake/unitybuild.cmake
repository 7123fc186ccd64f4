# Unity builds: a clean build (CI) compiles the sources of each target in batches, so that the Qt,
# standard library and GoogleTest code they share is parsed and generated once per batch instead
# of once per file. An incremental build would recompile a whole batch for one changed file, so it
# stays off unless asked for (.ci/run turns it on for its new build folder).
option(ORVA_UNITY_BUILD "Compile the sources of each target in batches (clean builds, CI)" OFF)
set(ORVA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch when ORVA_UNITY_BUILD is on")
if(ORVA_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ORVA_UNITY_BATCH_SIZE})
    # A test fixture in an anonymous namespace is fine in its own file; in a batch file the compiler
    # warns about every test derived from it, which hides the warnings that matter.
    add_compile_options(-Wno-subobject-linkage)
endif()

# Files that define a file-local helper, constant or type (anonymous namespace) of the same name
# and kind as a file near them in the same target: in one batch these would be defined twice, so
# they compile on their own. A file that fails only in the unity build belongs here, and so does a
# file that two libraries both carry (tests/support/sim_placeholder.cpp): alone, the linker takes
# it from neither, in a batch it would come from both.
set(ORVA_UNITY_ALONE
    src/cmd/program_cmd.cpp
    src/cmd/upload_cmd.cpp
    src/common/configimage.cpp
    src/common/meminifile.cpp
    src/device/debugreport.cpp
    src/device/moduleconfig.cpp
    src/device/moduleidentify.cpp
    src/device/moduleupload.cpp
    src/device/transportterminal.cpp
    src/ide/build/listingcheck.cpp
    src/ide/programming/configupload.cpp
    src/ide/programming/erasecommands.cpp
    src/ide/programming/pluginupload.cpp
    src/device/programmingcommands.cpp
    src/ide/programming/uploadcommands.cpp
    src/ide/shell/ui/formmain.cpp
    src/ide/shell/ui/homepage.cpp
    src/ide/shell/ui/servicemodelink.cpp
    src/ide/terminal/ui/terminalpane.cpp
    src/image/plugindata.cpp
    src/logs/logsavers.cpp
    src/logs/tableexport.cpp
    src/logs/terminaldata.cpp
    src/network/batchoperations.cpp
    src/network/bonding.cpp
    src/network/codeverify.cpp
    src/network/coordinatorrestore.cpp
    src/network/kroversion.cpp
    src/network/networkloading.cpp
    src/network/ui/networkcontrolpage.cpp
    src/network/ui/networkmanager.cpp
    src/network/ui/networkuploadpage.cpp
    src/platform/secretstore.cpp
    src/project/macrosets.cpp
    src/project/projectfile.cpp
    src/project/visualstudio.cpp
    src/tools/debugger/watchvalues.cpp
    src/tools/devicemanager/firmwareupdate.cpp
    src/tools/gwtool/gwconfig.cpp
    src/tools/gwtool/gwconfigfile.cpp
    src/tools/gwtool/gwsession.cpp
    src/tools/gwtool/gwvalues.cpp
    src/tools/gwtool/ui/formgwtool.cpp
    src/tools/servicetool/servicemodeoperations.cpp
    src/tools/servicetool/servicetoolcommands.cpp
    src/tools/servicetool/ui/raktpanel.cpp
    src/tools/servicetool/ui/rfscannerpage.cpp
    src/tools/trconfig/configtransfer.cpp
    src/tools/trconfig/trconfigfiles.cpp
    src/tools/trconfig/ui/formconfiguration.cpp
    tests/cmd/commandline_test.cpp
    tests/cmd/console_test.cpp
    tests/cmd/tables_test.cpp
    tests/cmd/terminal_test.cpp
    tests/cmd/transfer_test.cpp
    tests/cmd/updatecheck_test.cpp
    tests/cmd/usbdevice_test.cpp
    tests/common/configimage_test.cpp
    tests/device/kroexchange_test.cpp
    tests/device/krosecrets_test.cpp
    tests/device/moduleconfig_test.cpp
    tests/device/moduleidentify_test.cpp
    tests/device/moduleupload_test.cpp
    tests/device/terminalcommands_test.cpp
    tests/device/terminalpacketlogger_test.cpp
    tests/ide/build/buildsteps_test.cpp
    tests/ide/devicestate_test.cpp
    tests/ide/programming/servicetoolcommands_test.cpp
    tests/ide/terminal/terminalcontrol_test.cpp
    tests/ide/terminal/ui/terminalpane_test.cpp
    tests/ide/ui/floatingdock_test.cpp
    tests/ide/ui/maindevicehosts_test.cpp
    tests/ide/ui/menuwalk_test.cpp
    tests/ide/ui/servicemodelink_test.cpp
    tests/ide/ui/servicetoollink_test.cpp
    tests/logs/outputlogs_test.cpp
    tests/project/projectbackup_test.cpp
    tests/project/setupidefile_test.cpp
    tests/sim/simkroresponder.cpp
    tests/sim/simmesh.cpp
    tests/sim/simmeshservices.cpp
    tests/sim/simmeshupload.cpp
    tests/support/programs/simpeers.cpp
    tests/support/sim_placeholder.cpp
    tests/tools/configtransfer_test.cpp
    tests/tools/debuggerstop_test.cpp
    tests/tools/deviceconnection_test.cpp
    tests/tools/gwdescription_test.cpp
    tests/tools/gwsession_test.cpp
    tests/tools/gwvalues_test.cpp
    tests/tools/servicemode_test.cpp
    tests/tools/ui/formgwtool_test.cpp
    tests/tools/ui/rfscannerpage_test.cpp
)

# Marks the files above in the calling folder (source file properties belong to a folder).
function(orva_unity_alone)
    if(ORVA_UNITY_BUILD)
        list(TRANSFORM ORVA_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE files)
        set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
