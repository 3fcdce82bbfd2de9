// The desktop notice's calls to the shell, through the seam: what the icon
// and its balloon carry, and that the icon is removed again.
#ifdef _WIN32

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/desktop_notice.h"
#include "base/sys/desktop_notice_win32.h"

namespace trawlfeed {
namespace {

// One call the fake shell received, with a copy of the icon data, since ShowDesktopNotice's icon
// is a local gone once it returns.
struct ShellCall {
  unsigned long message;
  NOTIFYICONDATAW data;
};

std::vector<ShellCall> g_calls;
// The fake shell's answer: false makes NIM_ADD fail, so ShowDesktopNotice gives its refusal text.
bool g_accept = true;

bool FakeShellNotify(unsigned long message, const void* data) {
  g_calls.push_back({message, *static_cast<const NOTIFYICONDATAW*>(data)});
  return g_accept;
}

class DesktopNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_accept = true;
    // A show time of 0 makes the Sleep between adding and removing the icon return at once.
    SetShellNotifyCall(FakeShellNotify, 0);
  }
  // Puts back the real shell call and the 8000 ms show time, so no later test meets the fake.
  void TearDown() override { SetShellNotifyCall(nullptr, 8000); }
};

TEST_F(DesktopNoticeTest, ABalloonIsShownThenItsIconRemoved) {
  EXPECT_TRUE(DesktopNoticesExist());
  EXPECT_EQ(ShowDesktopNotice("3 new listings", "Caf\xC3\xA9 bike, $350\nsfbay: bike (bia)"), "");
  ASSERT_EQ(g_calls.size(), 2u);
  const NOTIFYICONDATAW& added = g_calls[0].data;
  EXPECT_EQ(g_calls[0].message, static_cast<unsigned long>(NIM_ADD));
  EXPECT_EQ(added.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(added.uFlags & NIF_INFO, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(added.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(std::wstring(added.szInfoTitle), L"3 new listings");
  // The UTF-8 text arrives as wide text, its line break kept.
  EXPECT_EQ(std::wstring(added.szInfo), L"Caf\u00e9 bike, $350\nsfbay: bike (bia)");
  EXPECT_EQ(std::wstring(added.szTip), L"Trawlfeed");
  EXPECT_EQ(g_calls[1].message, static_cast<unsigned long>(NIM_DELETE));
  // The removal must name the same icon as the add, by window and uID.
  EXPECT_EQ(g_calls[1].data.uID, added.uID);
  EXPECT_EQ(g_calls[1].data.hWnd, added.hWnd);
}

TEST_F(DesktopNoticeTest, LongTextIsCutToTheBalloonAndARefusalIsSaid) {
  const std::string message(1000, 'x');
  EXPECT_EQ(ShowDesktopNotice("t", message), "");
  ASSERT_FALSE(g_calls.empty());
  // The 1000 characters are cut to the buffer, one place left for the ending 0.
  EXPECT_EQ(std::wstring(g_calls[0].data.szInfo).size(), std::size(g_calls[0].data.szInfo) - 1);

  g_calls.clear();
  g_accept = false;
  EXPECT_EQ(ShowDesktopNotice("t", "m"), "the desktop shows no notifications");
  // A refused add is followed by no NIM_DELETE.
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
