#pragma once

#include <functional>

namespace corvane {

// Runs call on the GUI thread and returns when it has run; on the GUI thread
// itself it runs in place.
void DispatchToGuiThread(const std::function<void()>& call);

// Makes every worker hand its events to the GUI thread and wait until the
// handler has run. Needs the application object; call once at start-up.
void InstallGuiDispatcher();

// Blocks the GUI thread until no worker runs, still running the calls the
// workers hand over meanwhile, so that neither side waits for the other.
// The program calls it when its event loop has ended: it never ends under an
// engine that is writing a container or erasing a folder.
void WaitForEngines();

} // namespace corvane
