// ISigner's members as late-bound callers reach them: each one's name,
// dispatch number, kind and arguments, and its call of the object's engine;
// and the enumerations of the type library.
#pragma once

#include <vector>

#include "platform/com/Dispatch.h"
#include "signer/TSigner.h"

// One call of a member: the object's engine, the read arguments and the
// caller's result (may be null).
struct SignerCall {
    TSigner& engine;
    const qelcom::DispatchArguments& args;
    qelcom::VARIANT* result;
};

struct SignerMember {
    qelcom::MemberDescription description;
    // Null for a member whose engine operation is not there: E_NOTIMPL.
    qelcom::HRESULT (*call)(SignerCall& call);
};

// The 165 members in the order of the interface's table.
const std::vector<SignerMember>& SignerMembers();

struct SignerEnumeration {
    const char16_t* name;
    std::vector<qelcom::ConstantDescription> constants;
};
// The 15 enumerations; an argument of one names it by its index here.
const std::vector<SignerEnumeration>& SignerEnumerations();
