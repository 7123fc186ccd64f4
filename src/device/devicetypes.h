#pragma once

#include <cstdint>

// Mailbox codes of the device thread; 0 means an empty mailbox.
enum TCmd : uint8_t {
    CmdNo,
    CmdSSpin,
    CmdCheck,
    CmdReset,
    CmdGotoCDC,
    CmdProgMode,
    CmdProgMode2,
    CmdModuleInf,
    CmdEndProg,
    CmdLoadPlugin,
    CmdLoadApp,
    CmdLoadEEP,
    CmdLoadEEEP,
    CmdReserved13,
    CmdDownloadEEP,
    CmdDownloadEEEP,
    CmdSkip,
    CmdGetData,
    CmdSendDatTerm,
    CmdSendDatSPI,
    CmdSendDatKRO,
    CmdSendCnfgW,
    CmdSendCnfgR,
    CmdSetRFProg,
    CmdSetRFKSM,
    CmdSetScanner,
    CmdKROCommand,
    CmdGetEEINITPHY,
    CmdSetRAKTmode,
    CmdRemoveRAKT,
    cmdKSMStart,
    CmdKSMCommand,
    CmdKSMListening,
    CmdKSMScanning,
    cmdReadProtectionMID,
    cmdWriteProtectionMID,
    cmdSetMID,
    cmdSetBondPWD,
    cmdSetUserPWD,
};
constexpr int CmdCount = cmdSetUserPWD + 1;

// Outcome of a USB exchange.
enum TStatusUSB : uint8_t {
    NO,
    USB_READ_ERROR,
    USB_WRITE_ERROR,
    USB_RECEIVELEN_ERROR,
    USB_SENDLEN_ERROR,
    USB_OK,
    USB_DEVICE_NOTFOUND,
    USB_PIPE_ERROR,
    USB_DEVICE_NOTFREE,
    USB_DEVICE_TAKEN,
    USB_DEVICE_DISCONNECT,
};

enum TStatusLoad : uint8_t { LOAD_OK, LOAD_ERROR, LOAD_CRC_ERROR, LOAD_BREAK };

enum TStatusKRO : uint8_t { KRO_OK, KRO_NO, KRO_NOSPI, KRO_ERR, KRO_BREAK, KRO_ERRSPI };

enum TCDCMode : uint8_t { CDC_OLD, CDC_ORVA, CDC_SPI, CDC_UART };

// The service-mode session with a module heard through the service tool.
struct TKSMsecurity {
    uint8_t Key = 0;   // session key of an old tool, from the module's announcement
    uint32_t MID = 0;  // the module in service
    uint16_t VID = 0;  // sent with an old tool's requests
    uint16_t USEC = 0; // user security code
    uint8_t PWDAccess[16] = {};
    uint8_t Float = 0;   // request counter
    uint8_t Sesions = 0; // session number of a new tool
};
