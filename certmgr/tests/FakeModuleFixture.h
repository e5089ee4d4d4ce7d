// Loads a scripted module library once per test and clears its script, so
// that the library under test finds the same script through its own load.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ProviderListsGuard.h"
#include "fake/FakeModule.h"

// Gives a test access to the script held inside a fake module library, to set answers and read
// counters while the code under test uses the same library. Script comes first, since AddSlot and
// MakeTarnel fill what it returns.
class FakeModuleFixture : public ::testing::Test {
protected:
    FakeScript* Script(const char* path)
    {
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle)
            return nullptr;
        // The array has eight places, so at most eight successful Script calls fit between two
        // TearDown calls.
        handles_[used_++] = handle;
        auto script = reinterpret_cast<FakeModule_ScriptFn>(dlsym(handle, "FakeModule_Script"))();
        // A library that is still loaded keeps its data, so zeroing drops earlier slots and
        // counters.
        std::memset(script, 0, sizeof *script);
        std::strcpy(script->manufacturer, "Fake maker");
        std::strcpy(script->description, "Fake module");
        return script;
    }

    static void AddSlot(FakeScript* script, const char* description, CK_RV tokenResult, const char* label = "")
    {
        FakeSlot& slot = script->slots[script->slotCount++];
        std::strcpy(slot.description, description);
        slot.tokenResult = tokenResult;
        std::strcpy(slot.label, label);
    }

    static void MakeTarnel(FakeScript* script)
    {
        std::strcpy(script->manufacturer, "Qel");
        std::strcpy(script->description, "Qel Tarnel PKCS#11 Library");
    }

    static std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

    void TearDown() override
    {
        // Ends with used_ at 0, so a test may call this midway.
        while (used_ > 0)
            dlclose(handles_[--used_]);
    }

private:
    ProviderListsGuard providers_;
    void* handles_[8] = {};
    int used_ = 0;
};
