#pragma once
// The helper modes of this test program (main.cpp), for the tests that need a
// second process: started through testsupport::Helper.
//
//   mutex-probe NAME          prints "exists" or "owned" for the named mutex
//   mutex-hold NAME           the same, then holds it until its input ends
//   crash-during-save FILE LINE...  dies with kCrashExitCode before the rename
//   message-box TEXT1 TEXT2   two message boxes without widgets; prints the answers

inline constexpr int kCrashExitCode = 87;
