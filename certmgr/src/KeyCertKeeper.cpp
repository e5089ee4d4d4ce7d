#include "KeyCertKeeper.h"

#include <memory>

#include "certmgr/Object.h"
#include "certmgr/QelPKIParser.h"

namespace QelCertMgrc {
namespace {

std::string LinkKeyOf(const QelPKIParser::Certificate& parsed)
{
    std::string link = parsed.GetCertInterconnection();
    return link.empty() ? parsed.GetDuoraId() : link;
}

} // namespace

KeyCertGroup::~KeyCertGroup()
{
    for (Object* object : objects)
        delete object;
}

KeyCertKeeper::~KeyCertKeeper()
{
    for (KeyCertGroup* group : groups_)
        delete group;
}

size_t KeyCertKeeper::GroupOf(const std::vector<unsigned char>& id)
{
    auto found = ids_.find(id);
    if (found != ids_.end())
        return found->second;
    ids_.emplace(id, groups_.size());
    groups_.push_back(new KeyCertGroup);
    return groups_.size() - 1;
}

void KeyCertKeeper::AddCertificate(Object* certificate, const QelPKIParser::Certificate& parsed, const Id& id)
{
    std::unique_ptr<Object> owned(certificate);
    const size_t candidate = groups_.size();
    size_t index = candidate;
    const std::string link = LinkKeyOf(parsed);
    bool linkedGroup = false;
    if (!link.empty()) {
        auto found = links_.find(link);
        if (found != links_.end()) {
            index = found->second;
            linkedGroup = true;
        } else {
            links_.emplace(link, candidate);
        }
    }
    auto known = ids_.find(id);
    if (known == ids_.end()) {
        ids_.emplace(id, index);
    } else if (!linkedGroup) {
        index = known->second;
        if (!link.empty())
            links_[link] = index;
    }
    if (index == candidate)
        groups_.push_back(new KeyCertGroup);
    groups_[index]->objects.push_back(owned.release());
}

void KeyCertKeeper::AddPublicKey(Object* key, const Id& id)
{
    std::unique_ptr<Object> owned(key);
    groups_[GroupOf(id)]->objects.push_back(owned.release());
}

void KeyCertKeeper::AddRequestWithoutKey(const Request& request)
{
    groups_.push_back(new KeyCertGroup);
    groups_.back()->requests.push_back(request);
}

void KeyCertKeeper::AddRequest(const Request& request, const Id& keyId)
{
    groups_[GroupOf(keyId)]->requests.push_back(request);
}

qelstd::QelVector<KeyCertGroup*> KeyCertKeeper::Take()
{
    qelstd::QelVector<KeyCertGroup*> taken(groups_.begin(), groups_.end());
    groups_.clear();
    return taken;
}

} // namespace QelCertMgrc
