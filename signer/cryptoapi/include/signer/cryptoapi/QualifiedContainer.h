// A key container named in one reader only: "\\.\<reader>\<container>",
// the form a card provider opens only in that reader's card.
#pragma once

#include <string>
#include <utility>

// The reader (qualified unless it already is) followed by the container;
// an empty reader gives the container alone.
std::string QualifiedContainerName(const std::string& reader, const std::string& container);
// The reader and the container of such a name: a name without the prefix
// is a container of no particular reader, one without a container part a
// reader alone. Undoes QualifiedContainerName.
std::pair<std::string, std::string> SplitQualifiedContainer(const std::string& name);
