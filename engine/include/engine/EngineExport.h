// Symbols of the Engine library that hosts and tool plug-ins see (the
// library is built with hidden visibility).
#pragma once

#define ENGINE_EXPORT __attribute__((visibility("default")))

// A tool plug-in's entry, called once by the host after loading the module:
//     ENGINE_PLUGIN_ENTRY void Create() { new MyTool(); }
#define ENGINE_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
