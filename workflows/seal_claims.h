// What a seal record claims, kept apart from what its signature proves: the record's texts
// and signing time, compared with the facts the verifier found (the signed time, and for
// GB/T 38540 seals the seal's own name, type and validity).
#pragma once

#include <span>

#include "sealservice/sign_interface.h"
#include "workflows/verified_seal.h"

namespace workflows {

// The record's texts and signing time (the validity texts from the earliest layout's place
// when the version text is empty, as the dialog reads them).
SealClaims ReadClaims(std::span<const std::uint8_t> record);

// The time the verifier proved, beside the record's claimed time.
TimeFacts ProvenTime(const sealservice::VerifyRecord& verdict, std::int64_t claimedTime);

// Fills claims.differences from the seal the signature binds (nothing for other signatures).
// The record's seal type is not the seal's type name but the kind the sign command derived
// from it ("单位印章" or "个人印章", by the key type's table), so the seal's type name is put
// through the same derivation before the two are compared. The record's validity texts carry
// no time zone, so they are read as local time and count as different only when they are
// further apart than any two zones are.
void CompareWithSeal(const sealservice::VerifyRecord& verdict, int keyType, SealClaims& claims);

}  // namespace workflows
