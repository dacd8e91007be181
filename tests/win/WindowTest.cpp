/*
 * Tests of window classes and windows: which class registrations are accepted, how styles become
 * SDL window flags, and creation failing for unknown classes or on request. They also cover
 * FindWindowA matching, SendMessageA and DestroyWindow, and the cross-process hooks that handle
 * lookups and messages for windows outside this process. Most tests run in the WinTest fixture, so
 * kClass is already registered and every window from makeWindow is destroyed at teardown. The last
 * two tests use a plain TEST for the cursor count, module handles and timeGetTime, which need no
 * window.
 */
#include <SDL.h>

#include "WinFixture.h"

// SetUp has already registered kClass, so a second registration of the name answers 0.
TEST_F(WinTest, ClassRegistrationRejectsDuplicatesAndIncompleteClasses) {
    WNDCLASSA again{};
    again.lpfnWndProc = recordingProc;
    again.lpszClassName = kClass;
    EXPECT_EQ(RegisterClassA(&again), 0) << "a name registers once";

    WNDCLASSA noProc{};
    noProc.lpszClassName = "no-proc";
    // A class needs both a procedure and a name; with either one missing, registration answers 0.
    EXPECT_EQ(RegisterClassA(&noProc), 0);
    WNDCLASSA noName{};
    noName.lpfnWndProc = recordingProc;
    EXPECT_EQ(RegisterClassA(&noName), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);

    EXPECT_FALSE(UnregisterClassA("never-registered", nullptr));
}

TEST_F(WinTest, ClassCannotBeUnregisteredWhileItsWindowsLive) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // The class is refused while a window of it lives. Destroying the window lets TearDown's
    // unregister succeed.
    EXPECT_FALSE(UnregisterClassA(kClass, nullptr));
    destroy(window);
    // TearDown unregisters it now.
}

TEST_F(WinTest, PopupWindowIsABorderlessShownOpenGLWindowOfTheGivenSize) {
    // WS_POPUP gives a borderless window and WS_VISIBLE a shown one. Every window is created with
    // OpenGL.
    HWND window = makeWindow("Velmora test", WS_POPUP | WS_VISIBLE);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->sdl, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_STREQ(SDL_GetWindowTitle(window->sdl), "Velmora test");
    // After a window is created the screen saver is off.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());

    // With style 0 the window keeps its border and stays hidden.
    HWND hidden = makeWindow("hidden", 0);
    ASSERT_NE(hidden, nullptr);
    const Uint32 hiddenFlags = SDL_GetWindowFlags(hidden->sdl);
    EXPECT_TRUE(hiddenFlags & SDL_WINDOW_OPENGL);
    EXPECT_FALSE(hiddenFlags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(hiddenFlags & SDL_WINDOW_SHOWN);
}

TEST_F(WinTest, CreationFailsForUnknownClassesAndOnRequest) {
    // A class that was never registered gives no window.
    EXPECT_EQ(CreateWindowExA(0, "unknown", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // The next two creations are forced to fail and the third succeeds. TearDown resets the count
    // to 0 in case a test leaves some unused.
    failNextCreateWindow(2);
    EXPECT_EQ(makeWindow(), nullptr);
    EXPECT_EQ(makeWindow(), nullptr);
    EXPECT_EQ(FindWindowA(kClass, nullptr), nullptr) << "a failed creation leaves no window";
    EXPECT_NE(makeWindow(), nullptr) << "the forced failures are used up";
}

TEST_F(WinTest, FindWindowMatchesClassAndTitleWithNullAsWildcard) {
    HWND first = makeWindow("first");
    HWND second = makeWindow("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    struct Case {
        const char* className;
        const char* title;
        HWND expected;
    };
    // A null pointer matches anything. With the title null, the class alone matches both windows,
    // and first, the older one, is returned.
    const Case cases[] = {
        {kClass, "first", first},  {kClass, "second", second}, {nullptr, "second", second},
        {kClass, nullptr, first},  {kClass, "third", nullptr},  {"other", "first", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowA(c.className, c.title), c.expected)
            << (c.className ? c.className : "null") << " / " << (c.title ? c.title : "null");

    // Once first is gone, a lookup by class alone falls to second.
    destroy(first);
    EXPECT_EQ(FindWindowA(kClass, "first"), nullptr);
    EXPECT_EQ(FindWindowA(kClass, nullptr), second);
}

TEST_F(WinTest, SendMessageCallsTheProcedureAndAnswersZeroForUnknownWindows) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // recordingProc doubles wParam, so 21 gives 42.
    EXPECT_EQ(SendMessageA(window, WM_USER, 21, 0), 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_USER);

    // A null window answers 0 without calling any procedure.
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 21, 0), 0);
    destroy(window);
    received.clear();
    // After destroy the handle is no longer known, so the call answers 0 and nothing is recorded;
    // a second DestroyWindow also fails.
    EXPECT_EQ(SendMessageA(window, WM_USER, 21, 0), 0) << "a destroyed window gets nothing";
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(WinTest, DestroyWindowSendsDestroyAndDropsQueuedMessages) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // The posted message is still queued when the window is destroyed. The procedure gets
    // WM_DESTROY last, and the queued message is dropped, so pumpAll finds nothing.
    ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 0));
    destroy(window);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().message, WM_DESTROY);
    EXPECT_TRUE(pumpAll().empty());
}

TEST_F(WinTest, CrossProcessHooksSeeWindowsComeAndGoAndTakeUnmatchedLookups) {
    std::vector<std::string> events;
    WindowObject remoteWindow;
    int remoteTag = 0;
    // Setting remote makes SendMessageA hand this window to the sendMessage hook instead of
    // calling a local procedure.
    remoteWindow.remote = &remoteTag;
    remoteWindow.className = "THE TRACKER!!!";

    CrossProcessHooks hooks;
    hooks.windowCreated = [&](HWND w) { events.push_back("created " + w->title); };
    hooks.windowDestroyed = [&](HWND w) { events.push_back("destroyed " + w->title); };
    hooks.serviceRequests = [&] { events.push_back("service"); };
    hooks.findWindow = [&](LPCSTR cls, LPCSTR) -> HWND {
        events.push_back(std::string("find ") + (cls ? cls : "null"));
        return cls && std::string(cls) == "THE TRACKER!!!" ? &remoteWindow : nullptr;
    };
    hooks.sendMessage = [&](HWND w, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        events.push_back("send " + std::to_string(message));
        return w == &remoteWindow ? static_cast<LRESULT>(wParam + 1) : 0;
    };
    setCrossProcessHooks(hooks);

    HWND local = makeWindow("mine");
    ASSERT_NE(local, nullptr);
    // A local match answers without calling findWindow, which is why the expected events contain
    // no lookup for kClass.
    EXPECT_EQ(FindWindowA(kClass, "mine"), local) << "a local match never asks other processes";
    EXPECT_EQ(FindWindowA("THE TRACKER!!!", "THE TRACKER!!!"), &remoteWindow);
    EXPECT_EQ(FindWindowA("nobody", nullptr), nullptr);
    // The hook logs 0x501 as 1281 and answers 41 + 1.
    EXPECT_EQ(SendMessageA(&remoteWindow, 0x501, 41, 0), 42);
    // A local window goes through recordingProc, which doubles 5 to 10, and the hook is not
    // called.
    EXPECT_EQ(SendMessageA(local, WM_USER, 5, 0), 10) << "local windows stay local";
    MSG msg;
    // The serviceRequests hook is called from this peek, which puts "service" between the send and
    // the destroy.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    destroy(local);

    const std::vector<std::string> expected = {
        "created mine", "find THE TRACKER!!!", "find nobody", "send 1281", "service", "destroyed mine"};
    EXPECT_EQ(events, expected);
}

TEST(WinStandIn, CursorDisplayCountAndModuleHandles) {
    // ShowCursor returns the new display count. The TRUE call raises it by one, so start is the
    // count before; the calls that follow go down to start - 1 and back, leaving the count where
    // it began.
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);

    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    // Only the null name gives a module handle.
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

TEST(WinStandIn, TimeGetTimeIsMonotonicMilliseconds) {
    const DWORD before = timeGetTime();
    SDL_Delay(20);
    const DWORD after = timeGetTime();
    // The difference is taken in DWORD, so it stays correct across a wrap. The 60 s bound catches
    // wild values.
    EXPECT_GE(static_cast<DWORD>(after - before), 20u);
    EXPECT_LT(static_cast<DWORD>(after - before), 60000u);
}
