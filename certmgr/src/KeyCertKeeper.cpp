#include "KeyCertKeeper.h"

#include <memory>

#include "certmgr/Object.h"
#include "certmgr/QelPKIParser.h"

namespace QelCertMgrc {
namespace {

std::vector<unsigned char> IdOf(const Object& object)
{
    const ByteArrayAttribute* id = nullptr;
    if (auto* certificate = dynamic_cast<const X509Certificate*>(&object))
        id = &certificate->Id;
    else if (auto* key = dynamic_cast<const KeyObject*>(&object))
        id = &key->Id;
    if (!id)
        throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    const auto& bytes = id->GetValue();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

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

void KeyCertKeeper::AddCertificate(Object* certificate, const QelPKIParser::Certificate& parsed)
{
    std::unique_ptr<Object> owned(certificate);
    const std::vector<unsigned char> id = IdOf(*certificate);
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

void KeyCertKeeper::AddPublicKey(Object* key)
{
    std::unique_ptr<Object> owned(key);
    groups_[GroupOf(IdOf(*key))]->objects.push_back(owned.release());
}

void KeyCertKeeper::AddRequestWithoutKey(std::pair<uint32_t, uint32_t> entry)
{
    groups_.push_back(new KeyCertGroup);
    groups_.back()->requests.push_back(entry);
}

void KeyCertKeeper::AddRequest(std::pair<uint32_t, uint32_t> entry, const std::vector<unsigned char>& keyId)
{
    groups_[GroupOf(keyId)]->requests.push_back(entry);
}

qelstd::QelVector<KeyCertGroup*> KeyCertKeeper::Take()
{
    qelstd::QelVector<KeyCertGroup*> taken(groups_.begin(), groups_.end());
    groups_.clear();
    return taken;
}

} // namespace QelCertMgrc
