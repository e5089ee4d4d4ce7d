// A private registry for one test: the machine and user registry files go
// to a fresh temporary folder.
#pragma once

#include <cstdlib>

#include "testsupport/OpenSslCli.h"

class RegistrySandbox {
public:
    RegistrySandbox() {
        setenv("QEL_PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    const TestSupport::TempDir& Dir() const { return dir_; }

private:
    TestSupport::TempDir dir_;
};
