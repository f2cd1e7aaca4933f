#pragma once
// What libvyncomponent.so shows to hosts; the same sources built into a module stay hidden there
// behind the module's version script.
#define VYN_COMPONENT_API __attribute__((visibility("default")))
