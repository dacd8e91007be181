/*
 * Checks that SDL events pushed into SDL's queue come out of the message calls as Win32 messages.
 * Key events become key or system-key messages carrying virtual key codes, while a close request
 * or a program quit becomes WM_SYSCOMMAND followed by WM_QUIT. GetAsyncKeyState reports keys that
 * are held and keys tapped since the last query. Each test makes windows through the WinTest
 * fixture, pushes events with pushKey or pushClose or posts messages directly, and drains the
 * queue with pumpAll, which dispatches each message so that received shows what the window
 * procedure saw. The remaining tests cover PeekMessageA filters, quit ordering, DefWindowProcA
 * handling of system commands, and dispatch to no window.
 */
#include <SDL.h>

#include "SyntheticInput.h"
#include "WinFixture.h"

namespace {

// Reduces the taken messages to their ids so that a whole sequence can be checked with one vector
// comparison.
std::vector<UINT> messagesOf(const std::vector<MSG>& taken) {
    std::vector<UINT> out;
    for (const MSG& msg : taken) out.push_back(msg.message);
    return out;
}

}  // namespace

TEST_F(WinTest, KeyEventsBecomeKeyMessagesWithVirtualKeyCodes) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        UINT message;
        WPARAM vk;
    };
    // With Alt in the modifiers the down message becomes WM_SYSKEYDOWN. A key with no mapping,
    // such as caps lock here, is still delivered, with VK_OEM_UNKNOWN.
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, WM_KEYDOWN, 'A'},
        {SDLK_z, KMOD_NONE, WM_KEYDOWN, 'Z'},
        {SDLK_7, KMOD_NONE, WM_KEYDOWN, '7'},
        {SDLK_ESCAPE, KMOD_NONE, WM_KEYDOWN, VK_ESCAPE},
        {SDLK_SPACE, KMOD_NONE, WM_KEYDOWN, VK_SPACE},
        {SDLK_F4, KMOD_NONE, WM_KEYDOWN, VK_F4},
        {SDLK_LEFT, KMOD_NONE, WM_KEYDOWN, VK_LEFT},
        {SDLK_LALT, KMOD_LALT, WM_SYSKEYDOWN, VK_MENU},
        {SDLK_x, KMOD_LALT, WM_SYSKEYDOWN, 'X'},
        {SDLK_CAPSLOCK, KMOD_NONE, WM_KEYDOWN, VK_OEM_UNKNOWN},
    };
    for (const Case& c : cases) {
        pushKey(window, SDL_KEYDOWN, c.key, c.mod);
        pushKey(window, SDL_KEYUP, c.key, c.mod);
        // Draining after every case keeps one case's messages out of the next. Exactly two
        // messages means the down and the up, with nothing added.
        const std::vector<MSG> taken = pumpAll();
        ASSERT_EQ(taken.size(), 2u) << SDL_GetKeyName(c.key);
        EXPECT_EQ(taken[0].hwnd, window);
        EXPECT_EQ(taken[0].message, c.message) << SDL_GetKeyName(c.key);
        EXPECT_EQ(taken[0].wParam, c.vk) << SDL_GetKeyName(c.key);
        // This relies on Win32 numbering, where each up message is its down message plus one:
        // WM_KEYUP follows WM_KEYDOWN and WM_SYSKEYUP follows WM_SYSKEYDOWN.
        EXPECT_EQ(taken[1].message, c.message + 1) << "the matching key-up";
        EXPECT_TRUE(TranslateMessage(&taken[0]));
    }
}

TEST_F(WinTest, KeyEventsWithoutAKnownWindowGoToTheFocusWindow) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // Window id 0 matches no window, so the message falls back to the focus window, which is the
    // only window here.
    pushKey(nullptr, SDL_KEYDOWN, SDLK_b);
    const std::vector<MSG> taken = pumpAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, window);
}

TEST_F(WinTest, AsyncKeyStateReportsHeldKeysAndPressesSinceTheLastQuery) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);

    // Held down: bit 15, plus bit 0 once for the press.
    pushKey(window, SDL_KEYDOWN, SDLK_ESCAPE);
    // 0x8001 is bit 15 (held) plus bit 0 (pressed since the last query). The second query clears
    // bit 0 while the key stays down, leaving 0x8000. The cast keeps the comparison unsigned,
    // because the returned short with bit 15 set is negative.
    EXPECT_EQ(static_cast<unsigned short>(GetAsyncKeyState(VK_ESCAPE)), 0x8001u);
    EXPECT_EQ(static_cast<unsigned short>(GetAsyncKeyState(VK_ESCAPE)), 0x8000u);
    pushKey(window, SDL_KEYUP, SDLK_ESCAPE);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);

    // A tap between two queries is still seen, once.
    pushKey(window, SDL_KEYDOWN, SDLK_ESCAPE);
    pushKey(window, SDL_KEYUP, SDLK_ESCAPE);
    // Both the down and the up came before this query, so bit 15 is clear, but the press is still
    // reported once as 1.
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    EXPECT_EQ(GetAsyncKeyState('A'), 0) << "other keys are untouched";
    // Codes outside the key table, whether negative or too large, answer 0.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(4096), 0);

    // The key messages are still delivered after the state was queried.
    EXPECT_EQ(messagesOf(pumpAll()), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(WinTest, ClosingTheWindowReachesTheProcedureAsCloseThenQuitEndsThePump) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    pushClose(window);
    const std::vector<MSG> taken = pumpAll();
    // The close request arrives as a system command; the default processing turns it into
    // WM_CLOSE, whose handler posts the quit.
    ASSERT_EQ(messagesOf(taken), (std::vector<UINT>{WM_SYSCOMMAND, WM_QUIT}));
    // The first message is the system command, and its wParam is SC_CLOSE.
    EXPECT_EQ(taken[0].wParam, SC_CLOSE);
    // WM_QUIT belongs to the thread, not to a window, so it carries no hwnd.
    EXPECT_EQ(taken[1].hwnd, nullptr);
    // Dispatching WM_QUIT with no window does not reach the procedure. The procedure therefore saw
    // only the dispatched WM_SYSCOMMAND and the WM_CLOSE that default processing sent.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(received[1].message, WM_CLOSE);
    // recordingProc handles WM_CLOSE itself and never passes it on to DefWindowProcA, so the
    // window survives.
    EXPECT_NE(FindWindowA(kClass, nullptr), nullptr) << "closing does not destroy the window";
}

TEST_F(WinTest, AltF4ClosesLikeTheCloseButton) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    pushKey(window, SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    pushKey(window, SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    const std::vector<MSG> taken = pumpAll();
    // Only the two key messages and the quit are queued. The system command and the close in
    // received are sent straight to the procedure while F4 with Alt is being dispatched.
    EXPECT_EQ(messagesOf(taken), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_QUIT}));
    std::vector<UINT> seen;
    for (const Received& r : received) seen.push_back(r.message);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE}));

    // F4 without Alt is an ordinary key.
    received.clear();
    // With no modifier the key gives WM_KEYDOWN and starts no system command, so the procedure
    // records just that one message.
    pushKey(window, SDL_KEYDOWN, SDLK_F4);
    EXPECT_EQ(messagesOf(pumpAll()), (std::vector<UINT>{WM_KEYDOWN}));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(WinTest, ProgramQuitRequestClosesEveryWindow) {
    HWND first = makeWindow("first");
    HWND second = makeWindow("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SDL_Event event{};
    event.type = SDL_QUIT;
    // SDL_QUIT names no window, so each window gets a WM_SYSCOMMAND, in creation order. Both
    // procedures post a quit on WM_CLOSE, yet only one WM_QUIT comes out.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    const std::vector<MSG> taken = pumpAll();
    ASSERT_EQ(messagesOf(taken), (std::vector<UINT>{WM_SYSCOMMAND, WM_SYSCOMMAND, WM_QUIT}));
    EXPECT_EQ(taken[0].hwnd, first);
    EXPECT_EQ(taken[1].hwnd, second);
}

TEST_F(WinTest, QuitComesAfterQueuedMessagesAndOnlyOnce) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // The quit is posted first but must come out after both posted messages, carrying the exit
    // code 3.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 2, 0));

    MSG msg;
    // Peeking with PM_NOREMOVE returns the head of the queue, which is the first WM_USER and not
    // the quit posted earlier.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER) << "PM_NOREMOVE leaves the message in place";
    const std::vector<MSG> taken = pumpAll();
    ASSERT_EQ(messagesOf(taken), (std::vector<UINT>{WM_USER, WM_USER + 1, WM_QUIT}));
    EXPECT_EQ(taken[2].wParam, 3u) << "WM_QUIT carries the exit code";
    // The quit has now been taken, so the queue is empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(nullptr, WM_USER, 0, 0));
}

TEST_F(WinTest, PeekFiltersByWindowAndMessageRange) {
    HWND first = makeWindow("first");
    HWND second = makeWindow("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PostMessageA(first, WM_USER, 1, 0);
    PostMessageA(second, WM_USER + 5, 2, 0);
    PostMessageA(first, WM_USER + 9, 3, 0);

    MSG msg;
    // The window filter skips first's earlier WM_USER and takes second's message out of order.
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // A range whose minimum equals its maximum takes only that message, here WM_USER+9 with wParam
    // 3.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    // A range of 0 to 0 means no message filter, which leaves first's WM_USER.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(WinTest, DefaultProcessingOfSystemCommands) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // The low four bits of a system command are the system's own.
    EXPECT_EQ(DefWindowProcA(window, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_CLOSE);
    received.clear();
    // SC_SCREENSAVE is answered with 0 and never reaches the procedure.
    EXPECT_EQ(DefWindowProcA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_TRUE(received.empty());

    // WM_CLOSE that reaches the default processing destroys the window.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    // Dropping the handle from created keeps TearDown from destroying it a second time.
    std::erase(created, window);
    EXPECT_EQ(FindWindowA(kClass, nullptr), nullptr);
}

TEST_F(WinTest, DispatchIgnoresMessagesWithoutALiveWindow) {
    // hwnd is null, so no window can take this message.
    MSG orphan{nullptr, WM_USER, 1, 0, 0};
    EXPECT_EQ(DispatchMessageA(&orphan), 0);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_FALSE(TranslateMessage(&orphan));
    EXPECT_TRUE(received.empty());
}
