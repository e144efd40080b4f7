/*
 * Registers a bag's three members in SEQUENCE order, with the attributes absent at first, and
 * gives the contents list its element type, so that decoding it can create PKCS12SafeBag objects.
 */
#include "structures/pkcs/safe_bags.h"

#include "structures/x509/attribute.h"

namespace qmk::structures {

namespace {

constexpr int32_t kSafeBagMembers = 3;
constexpr int32_t kBagValueTag = 0x180;  // [0] EXPLICIT

}  // namespace

PKCS12SafeBag::PKCS12SafeBag() : Structure(kSafeBagMembers) {
    Member(*this, bagId_);
    Member(*this, bagValue_, {.tag = kBagValueTag});
    Member(*this, bagAttributes_,
           {.presence = Presence::kOptionalAbsent, .elements = asn1::FactoryOf<X509Attribute>()});
}

PKCS12SafeContents::PKCS12SafeContents() {
    SetElementTypeOf(asn1::FactoryOf<PKCS12SafeBag>(), 0);
}

}  // namespace qmk::structures
