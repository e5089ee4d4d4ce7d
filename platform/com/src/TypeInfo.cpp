#include "platform/com/TypeInfo.h"

#include <new>

namespace qelcom {

// {00020401-0000-0000-C000-000000000046}
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020402-0000-0000-C000-000000000046}
const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

constexpr uint16_t kPointerSize = sizeof(void*);
// IUnknown's three and IDispatch's four entries ahead of the members.
constexpr uint16_t kDispatchEntries = 7;

// A copy for an out parameter the caller asked for; false when out of memory.
bool CopyOut(const std::u16string& text, BSTR* out) {
    if (out == nullptr)
        return true;
    *out = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    return *out != nullptr;
}

// The documentation frame: every out the caller asked for written, or
// none of the texts on failure.
HRESULT Document(const std::u16string& name, const std::u16string& help, BSTR* nameOut, BSTR* docString,
                 uint32_t* helpContext, BSTR* helpFile) {
    if (helpContext != nullptr)
        *helpContext = 0;
    if (helpFile != nullptr)
        *helpFile = nullptr;
    if (docString != nullptr)
        *docString = nullptr;
    if (!CopyOut(name, nameOut))
        return E_OUTOFMEMORY;
    if (!CopyOut(help, docString)) {
        if (nameOut != nullptr) {
            SysFreeString(*nameOut);
            *nameOut = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Names compare as late binding does: ASCII letters in either case.
bool SameName(const std::u16string& a, const char16_t* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (y == u'\0')
            return false;
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return b[i] == u'\0';
}

// A member's description and the blocks it points into, freed together.
struct FuncDescBlock {
    FUNCDESC desc;
    ELEMDESC* params;
    TYPEDESC* pointees;
};

struct VarDescBlock {
    VARDESC desc;
    VARIANT value;
};

constexpr DISPID kFirstConstantId = 0x40000000;

} // namespace

const MemberDescription* InterfaceTypeInfo::FindMember(DISPID id, INVOKEKIND kind) const {
    for (const MemberDescription& member : description_.members) {
        if (member.id == id && member.kind == kind)
            return &member;
    }
    return nullptr;
}

HRESULT InterfaceTypeInfo::GetFuncDesc(unsigned index, FUNCDESC** description) {
    if (description == nullptr)
        return E_INVALIDARG;
    *description = nullptr;
    if (index >= description_.members.size())
        return TYPE_E_ELEMENTNOTFOUND;
    const MemberDescription& member = description_.members[index];
    const size_t count = member.params.size();
    auto* block = new (std::nothrow) FuncDescBlock{};
    if (block == nullptr)
        return E_OUTOFMEMORY;
    block->params = new (std::nothrow) ELEMDESC[count == 0 ? 1 : count]{};
    block->pointees = new (std::nothrow) TYPEDESC[count == 0 ? 1 : count]{};
    if (block->params == nullptr || block->pointees == nullptr) {
        delete[] block->params;
        delete[] block->pointees;
        delete block;
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
        const ParamDescription& param = member.params[i];
        TYPEDESC own{};
        own.vt = param.type;
        if (param.type == VT_USERDEFINED)
            own.hreftype = param.typeIndex;
        ELEMDESC& element = block->params[i];
        element.paramdesc.wParamFlags = param.flags;
        if (param.byReference || (param.flags & PARAMFLAG_FRETVAL) != 0) {
            block->pointees[i] = own;
            element.tdesc.vt = VT_PTR;
            element.tdesc.lptdesc = &block->pointees[i];
        } else {
            element.tdesc = own;
        }
    }
    FUNCDESC& out = block->desc;
    out.memid = member.id;
    out.lprgelemdescParam = block->params;
    out.funckind = FUNC_DISPATCH;
    out.invkind = member.kind;
    out.callconv = CC_STDCALL;
    out.cParams = static_cast<int16_t>(count);
    out.oVft = static_cast<int16_t>((kDispatchEntries + index) * kPointerSize);
    out.elemdescFunc.tdesc.vt = VT_HRESULT;
    *description = &block->desc;
    return S_OK;
}

void InterfaceTypeInfo::ReleaseFuncDesc(FUNCDESC* description) {
    if (description == nullptr)
        return;
    auto* block = reinterpret_cast<FuncDescBlock*>(description);
    delete[] block->params;
    delete[] block->pointees;
    delete block;
}

HRESULT InterfaceTypeInfo::GetVarDesc(unsigned index, VARDESC** description) {
    if (description == nullptr)
        return E_INVALIDARG;
    *description = nullptr;
    if (index >= description_.constants.size())
        return TYPE_E_ELEMENTNOTFOUND;
    auto* block = new (std::nothrow) VarDescBlock{};
    if (block == nullptr)
        return E_OUTOFMEMORY;
    block->value.vt = VT_I4;
    block->value.lVal = description_.constants[index].value;
    block->desc.memid = kFirstConstantId + static_cast<DISPID>(index);
    block->desc.lpvarValue = &block->value;
    block->desc.elemdescVar.tdesc.vt = VT_I4;
    block->desc.varkind = VAR_CONST;
    *description = &block->desc;
    return S_OK;
}

void InterfaceTypeInfo::ReleaseVarDesc(VARDESC* description) { delete reinterpret_cast<VarDescBlock*>(description); }

HRESULT InterfaceTypeInfo::GetNames(DISPID memberId, BSTR* names, unsigned maximum, unsigned* count) {
    if (names == nullptr || count == nullptr)
        return E_INVALIDARG;
    *count = 0;
    std::vector<std::u16string> found;
    const size_t constant = static_cast<size_t>(memberId - kFirstConstantId);
    if (memberId >= kFirstConstantId && constant < description_.constants.size()) {
        found.push_back(description_.constants[constant].name);
    } else {
        const MemberDescription* member = nullptr;
        for (const MemberDescription& candidate : description_.members) {
            if (candidate.id == memberId) {
                member = &candidate;
                break;
            }
        }
        if (member == nullptr)
            return TYPE_E_ELEMENTNOTFOUND;
        found.push_back(member->name);
        for (const ParamDescription& param : member->params) {
            if (!param.name.empty())
                found.push_back(param.name);
        }
    }
    unsigned written = 0;
    for (; written < maximum && written < found.size(); ++written) {
        if (!CopyOut(found[written], &names[written])) {
            for (unsigned i = 0; i < written; ++i) {
                SysFreeString(names[i]);
                names[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
    }
    *count = written;
    return S_OK;
}

HRESULT InterfaceTypeInfo::GetIDsOfNames(const char16_t* const* names, unsigned count, DISPID* ids) {
    if (count == 0)
        return S_OK;
    if (names == nullptr || ids == nullptr)
        return E_INVALIDARG;
    for (unsigned i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (names[0] == nullptr)
        return DISP_E_UNKNOWNNAME;
    const MemberDescription* member = nullptr;
    for (const MemberDescription& candidate : description_.members) {
        if (SameName(candidate.name, names[0])) {
            member = &candidate;
            break;
        }
    }
    if (member == nullptr)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT result = S_OK;
    // An argument's number is its position.
    for (unsigned i = 1; i < count; ++i) {
        for (size_t position = 0; names[i] != nullptr && position < member->params.size(); ++position) {
            const std::u16string& name = member->params[position].name;
            if (!name.empty() && SameName(name, names[i])) {
                ids[i] = static_cast<DISPID>(position);
                break;
            }
        }
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT InterfaceTypeInfo::GetContainingTypeLib(ITypeLib** library, unsigned* index) {
    if (library == nullptr)
        return E_INVALIDARG;
    *library = library_;
    if (library_ == nullptr)
        return E_NOTIMPL;
    library_->AddRef();
    if (index != nullptr)
        *index = libraryIndex_;
    return S_OK;
}

TypeLibrary::TypeLibrary(LibraryDescription description, std::vector<InterfaceTypeInfo*> types)
    : description_(std::move(description)), types_(std::move(types)) {
    for (size_t i = 0; i < types_.size(); ++i)
        types_[i]->SetLibrary(this, static_cast<unsigned>(i));
}

HRESULT TypeLibrary::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeLib) {
        *object = static_cast<ITypeLib*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TypeLibrary::GetTypeInfo(unsigned index, ITypeInfo** info) {
    if (info == nullptr)
        return E_INVALIDARG;
    *info = nullptr;
    if (index >= types_.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *info = types_[index];
    return S_OK;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** attributes) {
    if (attributes == nullptr)
        return E_INVALIDARG;
    auto* out = new (std::nothrow) TLIBATTR{};
    if (out == nullptr)
        return E_OUTOFMEMORY;
    out->guid = description_.libid;
    out->lcid = description_.locale;
    out->syskind = 1;
    out->wMajorVerNum = description_.major;
    out->wMinorVerNum = description_.minor;
    *attributes = out;
    return S_OK;
}

void TypeLibrary::ReleaseTLibAttr(TLIBATTR* attributes) { delete attributes; }

HRESULT TypeLibrary::GetDocumentation(int32_t index, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                      BSTR* helpFile) {
    if (index == -1)
        return Document(description_.name, description_.helpText, name, docString, helpContext, helpFile);
    if (index < 0 || static_cast<size_t>(index) >= types_.size())
        return TYPE_E_ELEMENTNOTFOUND;
    return types_[static_cast<size_t>(index)]->GetDocumentation(MEMBERID_NIL, name, docString, helpContext, helpFile);
}

HRESULT InterfaceTypeInfo::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
        *object = static_cast<ITypeInfo*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT InterfaceTypeInfo::GetTypeAttr(TYPEATTR** attributes) {
    if (attributes == nullptr)
        return E_INVALIDARG;
    auto* out = new (std::nothrow) TYPEATTR{};
    if (out == nullptr)
        return E_OUTOFMEMORY;
    out->guid = description_.iid;
    out->memidConstructor = MEMBERID_NIL;
    out->memidDestructor = MEMBERID_NIL;
    out->cbSizeInstance = kPointerSize;
    out->typekind = description_.kind;
    out->cFuncs = description_.members.empty() ? description_.functions
                                               : static_cast<uint16_t>(description_.members.size());
    out->cVars = static_cast<uint16_t>(description_.constants.size());
    out->cImplTypes = description_.baseInterfaces;
    // Late-bound callers reach a dispatch view through IDispatch's entries alone.
    const uint16_t entries = description_.kind == TKIND_DISPATCH ? kDispatchEntries
                                                                 : kDispatchEntries + out->cFuncs;
    out->cbSizeVft = static_cast<uint16_t>(entries * kPointerSize);
    out->cbAlignment = kPointerSize;
    out->wTypeFlags = description_.flags;
    *attributes = out;
    return S_OK;
}

void InterfaceTypeInfo::ReleaseTypeAttr(TYPEATTR* attributes) { delete attributes; }

HRESULT InterfaceTypeInfo::GetDocumentation(int32_t memberId, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                            BSTR* helpFile) {
    if (memberId == MEMBERID_NIL)
        return Document(description_.name, description_.helpText, name, docString, helpContext, helpFile);
    for (const MemberDescription& member : description_.members) {
        if (member.id == memberId)
            return Document(member.name, (member.kind == INVOKE_FUNC ? u"method " : u"property ") + member.name, name,
                            docString, helpContext, helpFile);
    }
    const size_t constant = static_cast<size_t>(memberId - kFirstConstantId);
    if (memberId >= kFirstConstantId && constant < description_.constants.size())
        return Document(description_.constants[constant].name, u"", name, docString, helpContext, helpFile);
    return TYPE_E_ELEMENTNOTFOUND;
}

} // namespace qelcom
