/*
 * Tests MessageBoxA in the platform layer: with a sink set through the test hook it passes the
 * text and caption to the sink, and with no sink and no display it writes the text to standard
 * error. Both paths return IDOK at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"

TEST(MessageBox, SinkReceivesTextAndDefaultCaption) {
    std::string text, caption;
    setMessageBoxSink([&](const std::string& t, const std::string& c) {
        text = t;
        caption = c;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "CreateDevice() failed", nullptr, MB_OK), IDOK);
    // Clearing the sink brings back the default path that the next test relies on.
    setMessageBoxSink({});
    EXPECT_EQ(text, "CreateDevice() failed");
    EXPECT_EQ(caption, "Error");
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardErrorAndNothingBlocks) {
    // The suite runs on SDL's off-screen driver: no box can be shown.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Failed to load load.png\nfile not found", nullptr, MB_OK), IDOK);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load load.png\nfile not found"), std::string::npos) << err;
}
