# Fails when the program file holds a symbol of the device simulator (its classes are named Sim...,
# a prefix no shipped code uses). Run as: cmake -DPROGRAM=<file> -P nosimulator.cmake
if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "no program ${PROGRAM}")
endif()
file(STRINGS "${PROGRAM}" found REGEX "(Sim(Bus|Programmer|Module|Mesh|Coordinator|SerialKit|UDPGateway|HttpsServer|ServiceTool|FaultPlan|KROResponder|CloudService)|simlauncher|orva_sim)" LIMIT_COUNT 5)
if(found)
    message(FATAL_ERROR "${PROGRAM} carries simulator code: ${found}")
endif()
file(SIZE "${PROGRAM}" size)
message(STATUS "${PROGRAM}: ${size} bytes, no simulator symbol")
