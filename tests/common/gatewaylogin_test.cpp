/*
 * Plays user logins and PIN entry through TGatewayLogin against an in-memory gateway. The static
 * functions drive the port, which notes whether the manual hold is on and whether the device is
 * taken, and a successful user login may also update the map from gateway ID to user. Within a
 * test the port and the map are reused, so the order of the steps matters.
 */
#include "common/gatewaylogin.h"
#include "state/setupide.h"

#include <gtest/gtest.h>

namespace {
// A USB gateway as far as the login is concerned: it parses the login data the way the gateway
// does (name, 0, ';', password, 0), answers 17 for a known account and 1 otherwise, and keeps a
// PIN with a number of attempts. It records the device thread's hold, never the secrets.
class TFakeGatewayPort : public TGatewayLoginPort {
public:
    // The first account is the default user, which is not remembered by itself; the second one is
    // there to create a remembered entry.
    QMap<QByteArray, QByteArray> Accounts{{"orva", "secret"}, {"anna", "pw"}};
    QByteArray PIN = "1234";
    // Drops by one for each wrong PIN. At 0 even the right PIN is refused.
    int Attempts = 3;
    bool Responds = true;
    bool Held = false;
    // Cleared by PrepareLogin and set by TakeDevice, so after a failed login it shows whether the
    // device was taken back.
    bool DeviceTaken = true;
    int Prepared = 0;

    void BeginManual() override { Held = true; }
    void EndManual() override { Held = false; }
    void PrepareLogin() override {
        ++Prepared;
        DeviceTaken = false;
    }
    void TakeDevice() override { DeviceTaken = true; }
    // The return value only says whether the gateway answered; the verdict is in answer. Malformed
    // data therefore returns true with answer 1.
    bool Login(const QByteArray& data, uint8_t& answer) override {
        if (!Responds)
            return false;
        answer = 1;
        const int zero = data.indexOf('\0');
        // The size check comes before data[zero + 1], so a name with nothing after its zero is not
        // read past the end.
        if (zero < 0 || zero + 1 >= data.size() || data[zero + 1] != ';' || !data.endsWith('\0'))
            return true;
        const QByteArray user = data.left(zero);
        // Skips the zero and the semicolon and drops the final zero. For a, 0, ;, b, 0 the zero is
        // at 1 and the size is 5, so one byte is taken from position 3.
        const QByteArray password = data.mid(zero + 2, data.size() - zero - 3);
        if (Accounts.contains(user) && Accounts[user] == password)
            answer = 17;
        return true;
    }
    bool WritePIN(const QString& pin) override {
        if (!Responds || Attempts == 0)
            return false;
        if (pin.toLatin1() == PIN)
            return true;
        --Attempts;
        return false;
    }
    int32_t GatewayID() const override { return 0x5100AB12; }
};
} // namespace

TEST(GatewayLogin, LoginDataLayout) {
    // The explicit length is needed because the literal contains zeros and would otherwise end at
    // the first one.
    EXPECT_EQ(TGatewayLogin::LoginData("a", "b"), QByteArray("a\0;b\0", 5));
    // An accented letter is sent as one Latin-1 byte, not as the two bytes of UTF-8.
    EXPECT_EQ(TGatewayLogin::LoginData(QString::fromUtf8("\u00e9"), "x"), QByteArray("\xE9\0;x\0", 5));
}

TEST(GatewayLogin, InputRules) {
    EXPECT_TRUE(TGatewayLogin::UserNameCharAllowed(' '));
    EXPECT_TRUE(TGatewayLogin::UserNameCharAllowed('~'));
    EXPECT_FALSE(TGatewayLogin::UserNameCharAllowed(QChar(31)));
    EXPECT_FALSE(TGatewayLogin::UserNameCharAllowed(QChar(127)));
    EXPECT_FALSE(TGatewayLogin::UserNameCharAllowed(QChar(0xE9)));
    // A semicolon is harmless in a name because the zero before the separator ends the name.
    EXPECT_TRUE(TGatewayLogin::UserNameCharAllowed(';'));
    EXPECT_TRUE(TGatewayLogin::PinCharAllowed('7'));
    EXPECT_FALSE(TGatewayLogin::PinCharAllowed('a'));
    EXPECT_FALSE(TGatewayLogin::PinComplete("123"));
    EXPECT_TRUE(TGatewayLogin::PinComplete("1234"));
    EXPECT_FALSE(TGatewayLogin::LoginEnabled("orva", ""));
    EXPECT_TRUE(TGatewayLogin::LoginEnabled("o", "p"));
    EXPECT_TRUE(TGatewayLogin::LoginEnabled("a;b", "p"));
    EXPECT_EQ(TGatewayLogin::PINInfo(3), "Enter your PIN.\rNumber of attempts remaining: 3");
}

TEST(GatewayLogin, OutcomesAndHold) {
    TFakeGatewayPort port;
    QMap<int32_t, TGWUser> users;

    EXPECT_EQ(TGatewayLogin::Login(port, "orva", "wrong", users), TLoginOutcome::Rejected);
    // A failed login, whether rejected or unanswered, must release the hold and take the device
    // back.
    EXPECT_FALSE(port.Held);
    EXPECT_TRUE(port.DeviceTaken);

    port.Responds = false;
    EXPECT_EQ(TGatewayLogin::Login(port, "orva", "secret", users), TLoginOutcome::NoResponse);
    EXPECT_FALSE(port.Held);
    EXPECT_TRUE(port.DeviceTaken);

    port.Responds = true;
    EXPECT_EQ(TGatewayLogin::Login(port, "orva", "secret", users), TLoginOutcome::Accepted);
    EXPECT_TRUE(port.Held); // stays held for the gateway tool
    // One preparation for each of the three logins so far, including the failed ones.
    EXPECT_EQ(port.Prepared, 3);
    EXPECT_TRUE(users.isEmpty()); // the default user is not remembered

    EXPECT_EQ(TGatewayLogin::Login(port, "anna", "pw", users), TLoginOutcome::Accepted);
    ASSERT_TRUE(users.contains(port.GatewayID()));
    EXPECT_EQ(users[port.GatewayID()].UserName, "anna");
    // With an entry, logging in as "orva" replaces the name.
    EXPECT_EQ(TGatewayLogin::Login(port, "orva", "secret", users), TLoginOutcome::Accepted);
    EXPECT_EQ(users[port.GatewayID()].UserName, "orva");

    bool known = false;
    EXPECT_EQ(TGatewayLogin::OfferedUser(users, port.GatewayID(), known), "orva");
    EXPECT_TRUE(known);
    // Gateway 7 has no entry, so the default name is offered. It equals the stored name above, and
    // only the flag tells the two apart.
    EXPECT_EQ(TGatewayLogin::OfferedUser(users, 7, known), "orva");
    EXPECT_FALSE(known);
}

TEST(GatewayLogin, PinFlow) {
    TFakeGatewayPort port;
    // A wrong PIN costs one attempt, from 3 to 2, and the correct one that follows is still
    // accepted.
    EXPECT_FALSE(TGatewayLogin::SendPIN(port, "1111"));
    EXPECT_EQ(port.Attempts, 2);
    EXPECT_TRUE(TGatewayLogin::SendPIN(port, "1234"));
    EXPECT_TRUE(port.Held);
    port.Responds = false;
    EXPECT_FALSE(TGatewayLogin::SendPIN(port, "1234"));
}
