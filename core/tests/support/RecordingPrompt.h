// A PIN-pad prompt that records what it was asked to show.
#pragma once

#include <vector>

#include "core/SPEDlgImpl.h"

namespace profiletest {

class RecordingPrompt : public Tarnel::Core::SPEDlgImpl {
public:
    void Show(int promptType, int imageId, HWND) override
    {
        shown.push_back(promptType);
        images.push_back(imageId);
        ++open;
    }
    void Hide() override { --open; }
    std::vector<int> shown;
    std::vector<int> images;
    int open = 0;
};

} // namespace profiletest
