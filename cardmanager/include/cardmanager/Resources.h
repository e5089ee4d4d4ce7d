// The shell's resources (QML documents, images, font, catalogues) live in a
// static library; the program calls this once before loading a document.
#pragma once

void initCardManagerResources();
