#include "device/libusblink.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(LibUsbLink, IsTheDefaultLink) {
    SetUsbLinkFactory(nullptr);
    const std::unique_ptr<TUsbLink> link = CreateUsbLink();
    EXPECT_NE(dynamic_cast<TLibUsbLink*>(link.get()), nullptr);
}

TEST(LibUsbLink, NoProgrammerAttachedIsReportedCleanly) {
    TLibUsbLink link;
    const std::vector<TUsbLinkDevice> devices = link.Enumerate();
    if (!devices.empty())
        GTEST_SKIP() << "a programmer is attached to this machine";
    // Either the bus is there and holds no programmer, or there is no bus and the link says so.
    if (!link.LastError().isEmpty()) {
        EXPECT_TRUE(link.LastError().startsWith("USB")) << link.LastError().toStdString();
    }
    const TUsbOpenResult open = link.Open("1-1");
    EXPECT_TRUE(open == TUsbOpenResult::NotFound || open == TUsbOpenResult::Error);
    EXPECT_FALSE(link.IsOpen());
    const TUsbTransfer t = link.Transfer(QByteArray(1, char(0xF8)), 1000, 5, 2000);
    EXPECT_EQ(t.Status, USB_PIPE_ERROR);
    EXPECT_TRUE(t.Reply.isEmpty());
    link.Close(); // closing a link that is not open is harmless
}

} // namespace

namespace {
TEST(LibUsbLink, LibraryVersionHasFourNumbers) {
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(GetUsbLibraryVersion()).hasMatch())
        << GetUsbLibraryVersion().toStdString();
}
} // namespace
