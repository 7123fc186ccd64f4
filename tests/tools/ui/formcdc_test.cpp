#include "scaledclock.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "testsupport.h"
#include "tools/devicemanager/cdcswitch.h"
#include "ide/shell/ui/contexthelp.h"
#include "tools/devicemanager/ui/formcdc.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Real time, so that the dialog waits for the kit's answers as long as it would for a real kit;
// but a sleep while the dialog has the kit's port closed (the restart it gives the kit) counts a
// hundred times over, as no answer can come then, and a short sleep while the kit's part of an
// exchange is still on the pseudo-terminal does not count: a busy machine can take longer to carry
// the bytes between the two threads than a real kit takes to answer.
class TRestartClock final : public TClock {
public:
    TRestartClock(TScaledClock& base, const SimSerialKit& kit) : FBase(base), FKit(kit) {}
    int64_t NowNs() const override { return FBase.NowNs(); }
    int64_t SystemMs() const override { return FBase.SystemMs(); }
    void SleepMs(int64_t ms) override {
        if (FKit.HostClosedPort()) {
            FBase.AdvanceMs(ms * 99);
            FBase.SleepMs(ms);
            return;
        }
        const bool held = ms <= 10 && FKit.Exchanging(300);
        const int64_t before = FBase.NowNs();
        FBase.SleepMs(ms);
        if (held)
            FBase.AdvanceNs(before - FBase.NowNs());
    }

private:
    TScaledClock& FBase;
    const SimSerialKit& FKit;
};

// The class-switch dialog against a kit in its CDC mode on a pseudo-terminal.
class FormCDCTest : public ::testing::Test {
protected:
    FormCDCTest() : Kit(Module, Network), Restart(ClockX, Kit), Scoped(Restart) {}

    void Choose(TCDCForm& form, const QString& port) {
        auto* box = form.findChild<QComboBox*>(QStringLiteral("ElComboBoxPort"));
        box->setCurrentIndex(box->findText(port));
        form.ElComboBoxPortChange();
    }
    QString Text(const TCDCForm& form, const char* name) const {
        return form.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QPushButton* Switch(const TCDCForm& form) const {
        return form.findChild<QPushButton*>(QStringLiteral("ButtonSwitch"));
    }

    TScaledClock ClockX;
    SimModule Module;
    SimKROResponder Network;
    SimSerialKit Kit;
    TRestartClock Restart;
    TScopedClock Scoped;
    TMessageRecorder Boxes;
};

} // namespace

// The kit announces itself on "***" and restarts: it is given 8 s before it is asked again with
// ">I"; the identification fills the dialog and Switch sends ">U".
TEST_F(FormCDCTest, IdentifiesAfterTheRestartAndSwitches) {
    TCDCForm form([this] { return QStringList{Kit.PortName()}; }, true);
    EXPECT_FALSE(Switch(form)->isEnabled());
    // Context help: 57 for the dialog's controls, 257 for its progress bar.
    EXPECT_EQ(TContextHelp::PickedTopic(Switch(form), QPoint()), 57);
    EXPECT_EQ(TContextHelp::PickedTopic(form.findChild<QWidget*>(QStringLiteral("ProgressBarWait")), QPoint()), 257);
    const int64_t t0 = Clock().NowMs();
    Choose(form, Kit.PortName());
    EXPECT_GE(Clock().NowMs() - t0, 1000 + 2000 + 8000);
    EXPECT_EQ(Kit.Requests(), (std::vector<QByteArray>{"***", ">I\r"}));
    EXPECT_EQ(Text(form, "LabelType"), "ORVA-CDC");
    EXPECT_EQ(Text(form, "LabelVersion"), "1.02");
    EXPECT_EQ(Text(form, "LabelID"), "12345678");
    EXPECT_TRUE(Switch(form)->isEnabled());
    EXPECT_TRUE(Boxes.Messages.empty());

    Switch(form)->click();
    EXPECT_TRUE(Kit.SwitchedToCustom());
    EXPECT_TRUE(Boxes.Messages.empty());
    EXPECT_EQ(form.result(), 1);

    // Scan Ports forgets the device.
    TCDCForm again([this] { return QStringList{Kit.PortName()}; }, true);
    Choose(again, Kit.PortName());
    ASSERT_TRUE(Switch(again)->isEnabled());
    again.ButtonScanClick();
    EXPECT_FALSE(Switch(again)->isEnabled());
    EXPECT_TRUE(Text(again, "LabelType").isEmpty());
}

// Choosing a port identifies the device on it, so only a choice from the opened list picks one:
// the arrow keys, typing and the wheel over the closed box leave it without a port and ask none.
TEST_F(FormCDCTest, ThePortBoxTakesNoKeysOrWheelWhileClosed) {
    TCDCForm form([this] { return QStringList{Kit.PortName(), Kit.PortName() + QStringLiteral("-2")}; }, true);
    form.show();
    auto* box = form.findChild<QComboBox*>(QStringLiteral("ElComboBoxPort"));
    ASSERT_EQ(box->currentIndex(), -1); // "None"
    for (int key : {int(Qt::Key_Down), int(Qt::Key_PageDown), int(Qt::Key_End), int(Qt::Key_Slash)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Slash ? QStringLiteral("/") : QString());
        QApplication::sendEvent(box, &press);
    }
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QApplication::processEvents();
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(Kit.Requests().empty());
    EXPECT_TRUE(Boxes.Messages.empty());
    // Esc still closes the dialog from the box.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &esc);
    EXPECT_FALSE(form.isVisible());
}

TEST(CDCIdentity, VersionLosesOnlyALeadingZero) {
    struct {
        QByteArray Reply;
        bool Ok;
        const char* Type;
        const char* Version;
        const char* ID;
    } cases[] = {
        {"noise<I:ORVA-CDC#1.02#12345678\r", true, "ORVA-CDC", "1.02", "12345678"},
        {"<I:GW#0123#00AB\r", true, "GW", "123", "00AB"},
        {"<I:GW#00#1\r", true, "GW", "0", "1"},
        {"<I:GW#1.02#1234", false, "", "", ""}, // no carriage return
        {"I:GW#1.02#1234\r", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply.toStdString());
        TCDCIdentity id;
        EXPECT_EQ(ParseCDCIdentity(c.Reply, id), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(id.Type, c.Type);
            EXPECT_EQ(id.Version, c.Version);
            EXPECT_EQ(id.ID, c.ID);
        }
    }
}

// A port that says nothing is no device: no restart wait, Switch stays off. A kit that does not confirm
// the switch and a port that cannot be opened are reported; the dialog closes after Switch in any case.
TEST_F(FormCDCTest, SilentPortsUnconfirmedSwitchAndPortErrors) {
    const QString missing = Kit.PortName() + QStringLiteral("-missing");
    TCDCForm form([&] { return QStringList{Kit.PortName(), missing}; }, true);
    Kit.SetFault(SimSerialKit::Fault::Silent);
    const int64_t t0 = Clock().NowMs();
    {
        TFastClock fast(ClockX, 20); // no answer comes: the waits only time out
        Choose(form, Kit.PortName());
    }
    EXPECT_LT(Clock().NowMs() - t0, 8000);
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, "The " + Kit.PortName() + " is not connected to ORVA USB device.");
    EXPECT_FALSE(Switch(form)->isEnabled());

    Boxes.Messages.clear();
    Choose(form, missing);
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, missing + " error.");
    EXPECT_EQ(Boxes.Messages[0].NWidth, 220);
    EXPECT_TRUE(form.findChild<QComboBox*>(QStringLiteral("ElComboBoxPort"))->isEnabled());

    Kit.SetFault(SimSerialKit::Fault::RefusesSwitch);
    Choose(form, Kit.PortName());
    ASSERT_TRUE(Switch(form)->isEnabled());
    Boxes.Messages.clear();
    form.show();
    Switch(form)->click();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, "USB class switching error.");
    EXPECT_FALSE(Kit.SwitchedToCustom());
    EXPECT_FALSE(form.isVisible());

    // Esc closes the dialog.
    TCDCForm other([] { return QStringList(); }, false);
    other.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&other, &esc);
    EXPECT_FALSE(other.isVisible());
}
