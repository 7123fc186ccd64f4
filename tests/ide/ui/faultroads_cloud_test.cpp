// The cloud service under its fault plan on each command of the roads that reach it, in the table
// of faultroadfixture.h: the gateway's information ("info") refused once its password is typed, the
// Connect's gateway list ("list") left unanswered once, the polls for the module's answers ("dnld")
// refused or left unanswered once, a gateway's new alias ("edit") refused. The cloud answers in real
// time, so these rows leave the clock real.
#include "faultroadfixture.h"

namespace faultroads {
namespace {

#define CLOUD_FAULT(fault) "ORVA_SIM_CLOUD=1\nORVA_SIM_CLOUD_FAULT=" fault
// The cloud gateway "Garage" chosen in the device manager and its password typed.
#define CLOUD_GARAGE                                                                                         \
    "menu Device>ORVA Device Manager\nselect ORVA devices>ORVA Cloud>SIM cloud>Garage\n"                     \
    "type CloudEditGWPwd gw1\n"
#define CLOUD_GARAGE_CONNECTED CLOUD_GARAGE "click Connect\nuntil ^panel\\|2\\|Cloud$\nclick Close\n"
#define CLOUD_SEND "menu View>Terminal\ntype ComboBoxTermSend hello\nwait 1500\n"
#define CLOUD_REFUSED_BOX "^box\\|2\\|ERROR 4: Data access denied\\.$"
#define CLOUD_STALLED_BOX "^box\\|2\\|127\\.0\\.0\\.1 did not answer within 30 s\\.$"
#define CLOUD_CONNECTED_LOG "^after\\|log\\|.*Connected to ORVA Cloud"

const std::vector<TFaultRow> kCloudRows = {
    // The gateway refused: its password is not taken as good, it cannot be connected.
    {"CloudGatewayInfoRefused",
     CLOUD_FAULT("denied:info"),
     CLOUD_GARAGE "enabled Connect\nclick Close\n",
     "",
     {CLOUD_REFUSED_BOX, "^enabled\\|Connect\\|no$", "^after\\|panel\\|2\\|USB$"},
     {CLOUD_CONNECTED_LOG}},
    // The Connect's list unanswered: the time-out is told, nothing is connected, the next Connect is.
    {"CloudConnectListStallsOnce",
     CLOUD_FAULT("stall:list*1"),
     CLOUD_GARAGE "click Connect\nclick Close\n",
     "menu Device>ORVA Device Manager\nselect ORVA devices>ORVA Cloud>SIM cloud>Garage\nclick Connect\n"
     "until ^panel\\|2\\|Cloud$\nclick Close\n",
     {CLOUD_STALLED_BOX, "^after\\|panel\\|2\\|USB$", "^next\\|panel\\|2\\|Cloud$"},
     {CLOUD_CONNECTED_LOG, "Operation canceled"},
     "cloud"},
    // The polls refused: the status says so; the data sent went out all the same, and no answer is
    // made up.
    {"CloudPollRefused",
     CLOUD_FAULT("denied:dnld"),
     CLOUD_GARAGE_CONNECTED CLOUD_SEND,
     CLOUD_SEND,
     {"^after\\|panel\\|6\\|<> ORVA Cloud error 4$", "^after\\|term\\|tx\\|\\|",
      "^after\\|panel\\|2\\|Cloud$"},
     {"^after\\|term\\|rx\\|", "^after\\|term\\|tx\\|Cloud error"},
     "cloud"},
    // A poll unanswered once: a send waits for it to end and then goes out, and the module's
    // answer is read by the next poll.
    {"CloudPollStallsOnce",
     CLOUD_FAULT("stall:dnld*1"),
     CLOUD_GARAGE_CONNECTED "wait 1500\n" CLOUD_SEND "until ^term\\|rx\\|\n",
     CLOUD_SEND,
     {"^after\\|term\\|tx\\|\\|", "^after\\|term\\|rx\\|\\|", "^after\\|panel\\|2\\|Cloud$"},
     {"^after\\|term\\|tx\\|Cloud error"},
     "cloud"},
    // A new alias refused: the gateway keeps its name.
    {"CloudAliasRefused",
     CLOUD_FAULT("denied:edit"),
     CLOUD_GARAGE "type CloudEditGWAlias Shed\nrow ORVA devices>ORVA Cloud>SIM cloud>Garage\nclick Close\n",
     "",
     {CLOUD_REFUSED_BOX, "^row\\|ORVA devices>ORVA Cloud>SIM cloud>Garage\\|Garage\\|"},
     {}},
};

// The unity build compiles this file with others: its road words end here.
#undef CLOUD_FAULT
#undef CLOUD_GARAGE
#undef CLOUD_GARAGE_CONNECTED
#undef CLOUD_SEND
#undef CLOUD_REFUSED_BOX
#undef CLOUD_STALLED_BOX
#undef CLOUD_CONNECTED_LOG

} // namespace

INSTANTIATE_TEST_SUITE_P(Cloud, FaultRoad, ::testing::ValuesIn(kCloudRows), RowName);

} // namespace faultroads
