#pragma once

// Lets every pending window message run (repaints, timers, user input), then returns.
void processPendingMessages();
