#pragma once
// A module beside the engine (see platform/EngineModule.h) exports one function, taking nothing,
// that returns its table. Header only: a module that uses it links nothing more.

//! Defines the export `symbol` of a module built with hidden visibility: extern "C", it returns
//! a constant `Table` made from the remaining arguments, as the untyped pointer the engine calls
//! every module's export for (a call through another function type is undefined).
#define QORV_MODULE_EXPORT(Table, symbol, ...)                                                     \
    extern "C" __attribute__((visibility("default"))) const void *symbol() {                       \
        static const Table kModule = {__VA_ARGS__};                                                \
        return &kModule;                                                                           \
    }
