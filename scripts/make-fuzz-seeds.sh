#!/usr/bin/env bash
# Seeds for the fuzz targets from real files.
#
#   scripts/make-fuzz-seeds.sh
#       makes certificates (RSA, EC, Ed25519; with and without extensions),
#       CRLs (RSA and EC issuers, v1 and v2, entries with reasons and
#       invalidity dates), requests, CMS signed and enveloped data, OCSP
#       requests and responses, time-stamp requests and replies with openssl,
#       and writes them, their extensions, names and text forms as
#       fuzz/corpus/<target>/openssl_* (the committed seeds; run again to
#       refresh them)
#   scripts/make-fuzz-seeds.sh --samples DIR
#       writes the same kinds of seeds made from the shared sample files
#       (QMK_SHARED_DIR/samples, default ../shared/samples) into
#       DIR/<target>/; nothing when the samples are absent. These are not
#       committed: the fuzz runs take them from there at run time.
#
# Input forms of the targets: certificate and pem take the bytes as they
# are; values a first byte that picks the runtime class and a second byte 0; classes a first byte with the low byte of the class id; tree a first
# byte 0 (the generic tree); stream a first byte that picks the value (below
# 0x80 a class, as for classes) and a second that picks the pieces; name a
# first byte 0 for UTF-16LE semicolon text, 1 for a DER name; codepage the
# bytes as they are; keys a first byte that picks the key class (4: a
# certificate).
set -euo pipefail
cd "$(dirname "$0")/.."

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# put TARGET NAME PREFIX FILE: writes the bytes of PREFIX (hex, may be
# empty) followed by FILE as OUT/TARGET/NAME.
put() {
    mkdir -p "${out}/$1"
    {
        if [ -n "$3" ]; then printf "$(sed 's/../\\x&/g' <<<"$3")"; fi
        cat "$4"
    } >"${out}/$1/$2"
}

# slice FILE OFFSET LENGTH OUTFILE
slice() {
    dd if="$1" of="$4" bs=1 skip="$2" count="$3" status=none
}

# elements FILE: "offset depth headerLength length kind" for every element
# of the DER file, kind being the rest of openssl asn1parse's line.
elements() {
    openssl asn1parse -inform DER -in "$1" 2>/dev/null |
        sed -nE 's/^ *([0-9]+):d=([0-9]+) +hl=([0-9]+) +l= *([0-9]+) (.*)$/\1 \2 \3 \4 \5/p'
}

# Class id low bytes of the extension value classes, by openssl's name.
ext_class() {
    case "$1" in
        "X509v3 Subject Alternative Name" | "X509v3 Issuer Alternative Name") echo 01 ;;
        "X509v3 Authority Key Identifier") echo 03 ;;
        "X509v3 Basic Constraints") echo 04 ;;
        "X509v3 Certificate Policies") echo 07 ;;
        "X509v3 CRL Distribution Points") echo 0c ;;
        "X509v3 CRL Number" | "X509v3 Delta CRL Indicator") echo 0d ;;
        "X509v3 CRL Reason Code") echo 0e ;;
        "X509v3 Extended Key Usage") echo 15 ;;
        "Invalidity Date") echo 16 ;;
        "X509v3 Key Usage") echo 18 ;;
        "X509v3 Subject Key Identifier") echo 20 ;;
        "Authority Information Access" | "Subject Information Access") echo 31 ;;
        *) echo "" ;;
    esac
}

# Class indexes of the values target (its table order), by openssl's name
# of the universal type.
value_class() {
    case "$1" in
        NULL) echo 00 ;;
        BOOLEAN) echo 01 ;;
        INTEGER) echo 02 ;;
        ENUMERATED) echo 04 ;;
        OBJECT) echo 05 ;;
        "OCTET STRING") echo 06 ;;
        "BIT STRING") echo 07 ;;
        UTF8STRING) echo 09 ;;
        NUMERICSTRING) echo 0a ;;
        PRINTABLESTRING) echo 0b ;;
        T61STRING) echo 0c ;;
        IA5STRING) echo 0d ;;
        BMPSTRING) echo 0e ;;
        UTCTIME) echo 0f ;;
        GENERALIZEDTIME) echo 10 ;;
        SEQUENCE) echo 11 ;;
        SET) echo 12 ;;
        *) echo "" ;;
    esac
}

# der_seeds NAME FILE: seeds from one DER file of any kind: the generic tree
# and the streaming decode take it whole, values the first element of each
# universal type; every extension goes to classes
# (as an Extension and as its value's class), every name to name, every
# CRL entry to classes, every extension request to classes.
der_seeds() {
    local name="$1" file="$2"
    put tree "${name}" 00 "${file}"
    put stream "${name}" 8000 "${file}"
    put stream "${name}_pieces" 8037 "${file}"
    local -a lines=()
    mapfile -t lines < <(elements "${file}")
    local i n=${#lines[@]} k=0
    local -A seen=()
    for ((i = 0; i < n; i++)); do
        read -r off depth hl len kind <<<"${lines[$i]}"
        # The first element of each universal type goes to values, under
        # the index of its class there (byte 0) and no tag word (byte 1).
        local class type="${kind#*: }"
        type="${type%%:*}"
        type="${type%"${type##*[! ]}"}"
        class="$(value_class "${type}")"
        if [ -n "${class}" ] && [ -z "${seen[${type}]:-}" ]; then
            seen[${type}]=1
            slice "${file}" "${off}" $((hl + len)) "${work}/element"
            put values "${name}_${type// /_}" "${class}00" "${work}/element"
        fi
        case "${kind}" in
            *"OBJECT"*":"*)
                local object="${kind##*:}"
                class="$(ext_class "${object}")"
                # An extension: SEQUENCE { OID, [BOOLEAN,] OCTET STRING }.
                if [ -n "${class}" ] && [ "${i}" -gt 0 ]; then
                    read -r soff _ shl slen _ <<<"${lines[$((i - 1))]}"
                    local j=$((i + 1))
                    case "${lines[$j]:-}" in *BOOLEAN*) j=$((j + 1)) ;; esac
                    read -r voff _ vhl vlen vkind <<<"${lines[$j]:-0 0 0 0 none}"
                    if [[ "${vkind}" == *"OCTET STRING"* ]]; then
                        k=$((k + 1))
                        slice "${file}" "${soff}" $((shl + slen)) "${work}/ext"
                        put classes "${name}_ext${k}" 14 "${work}/ext"
                        slice "${file}" $((voff + vhl)) "${vlen}" "${work}/value"
                        put classes "${name}_ext${k}_value" "${class}" "${work}/value"
                        put stream "${name}_ext${k}_value" "${class}37" "${work}/value"
                        if [ "${class}" = 20 ]; then
                            put classes "${name}_ext${k}_value2" 27 "${work}/value"
                        fi
                    fi
                fi
                # An extension request attribute: OID, SET { Extensions }.
                if [ "${object}" = "Extension Request" ]; then
                    read -r eoff _ ehl elen _ <<<"${lines[$((i + 2))]:-0 0 0 0}"
                    slice "${file}" "${eoff}" $((ehl + elen)) "${work}/request"
                    put classes "${name}_extreq" 30 "${work}/request"
                fi
                ;;
            *"prim: BIT STRING"*)
                # A public key or a signature value: the bits' bytes.
                if [ "${len}" -gt 1 ]; then
                    k=$((k + 1))
                    slice "${file}" $((off + hl + 1)) $((len - 1)) "${work}/bits"
                    put classes "${name}_bits${k}_key" 1f "${work}/bits"
                    put classes "${name}_bits${k}_signature" 2b "${work}/bits"
                fi
                ;;
            *"prim: OCTET STRING"*)
                # The private key of a PKCS #8 structure.
                if [ "${depth}" = 1 ]; then
                    slice "${file}" $((off + hl)) "${len}" "${work}/key"
                    put classes "${name}_private" 1c "${work}/key"
                fi
                ;;
            *"cons: SEQUENCE"*)
                # Algorithm parameters: a SEQUENCE right after an OID at the
                # same depth.
                if [ "${i}" -gt 0 ]; then
                    read -r _ pdepth _ _ pkind <<<"${lines[$((i - 1))]}"
                    if [ "${pdepth}" = "${depth}" ] && [[ "${pkind}" == *OBJECT* ]]; then
                        k=$((k + 1))
                        slice "${file}" "${off}" $((hl + len)) "${work}/params"
                        put classes "${name}_params${k}" 10 "${work}/params"
                    fi
                fi
                # A name: SEQUENCE { SET { SEQUENCE { OID, string } } }.
                case "${lines[$((i + 1))]:-}" in *"cons: SET"*)
                    case "${lines[$((i + 3))]:-}" in *"OBJECT"*)
                        k=$((k + 1))
                        slice "${file}" "${off}" $((hl + len)) "${work}/name"
                        put name "${name}_name${k}" 01 "${work}/name"
                        ;;
                    esac
                    ;;
                esac
                ;;
        esac
    done
}

# cert_seeds NAME FILE: a DER certificate for every target that reads one.
cert_seeds() {
    local name="$1" file="$2"
    put certificate "${name}" "" "${file}"
    put classes "${name}" 06 "${file}"
    put stream "${name}_x509" 8300 "${file}"
    put stream "${name}_class" 0600 "${file}"
    openssl x509 -inform DER -in "${file}" -out "${work}/pem" 2>/dev/null
    put pem "${name}_pem" "" "${work}/pem"
    sed 's/$/\r/' "${work}/pem" >"${work}/pem_crlf"
    put pem "${name}_pem_crlf" "" "${work}/pem_crlf"
    base64 -w 0 "${file}" >"${work}/b64"
    put pem "${name}_base64" "" "${work}/b64"
    put classes "${name}_pem" 06 "${work}/pem"
    put classes "${name}_base64" 06 "${work}/b64"
    der_seeds "${name}" "${file}"
}

# crl_seeds NAME FILE: a DER CRL, with its entries as CRL entry seeds.
crl_seeds() {
    local name="$1" file="$2"
    put classes "${name}" 0b "${file}"
    put stream "${name}_x509" 8400 "${file}"
    put stream "${name}_class" 0b00 "${file}"
    openssl crl -inform DER -in "${file}" -out "${work}/pem" 2>/dev/null
    put pem "${name}_pem" "" "${work}/pem"
    der_seeds "${name}" "${file}"
    # Entries: a SEQUENCE at depth 3 that starts with an INTEGER.
    local -a lines=()
    mapfile -t lines < <(elements "${file}")
    local i k=0
    for ((i = 0; i + 1 < ${#lines[@]}; i++)); do
        read -r off depth hl len kind <<<"${lines[$i]}"
        read -r _ ndepth _ _ nkind <<<"${lines[$((i + 1))]}"
        if [ "${depth}" = 3 ] && [[ "${kind}" == *"cons: SEQUENCE"* ]] &&
            [ "${ndepth}" = 4 ] && [[ "${nkind}" == *INTEGER* ]]; then
            k=$((k + 1))
            slice "${file}" "${off}" $((hl + len)) "${work}/entry"
            put classes "${name}_entry${k}" 22 "${work}/entry"
        fi
    done
}

# recipient_seeds NAME FILE: the first key-agreement recipient info of an
# enveloped message, its [1] IMPLICIT identifier octet put back to the
# SEQUENCE the national class decodes, for classes.
recipient_seeds() {
    local name="$1" file="$2" off depth hl len kind
    while read -r off depth hl len kind; do
        if [ "${depth}" = 4 ] && [[ "${kind}" == *"cont [ 1 ]"* ]]; then
            slice "${file}" "${off}" $((hl + len)) "${work}/kari"
            { printf '\x30'; tail -c +2 "${work}/kari"; } >"${work}/kari_sequence"
            put classes "${name}_recipient" 38 "${work}/kari_sequence"
            return
        fi
    done < <(elements "${file}")
}

# class_message_seeds NAME FILE INNER: FILE (a ContentInfo) as the national
# ContentInfo (class 0x0F) and the SEQUENCE inside its [0] as class INNER,
# for classes.
class_message_seeds() {
    local name="$1" file="$2" inner="$3" off depth hl len kind
    put classes "${name}_info" 0f "${file}"
    while read -r off depth hl len kind; do
        if [ "${depth}" = 2 ] && [[ "${kind}" == *SEQUENCE* ]]; then
            slice "${file}" "${off}" $((hl + len)) "${work}/inner"
            put classes "${name}_inner" "${inner}" "${work}/inner"
            return
        fi
    done < <(elements "${file}")
}

# key_seeds DIR: the keys target's seeds: an RSA key's PKCS #1 public and
# private forms, and the certificates of the CA files in DIR as certificates
# whose RSA or EC key is read.
key_seeds() {
    local dir="$1"
    openssl genrsa -traditional -out "${work}/rsa.pem" 1024 2>/dev/null
    openssl rsa -in "${work}/rsa.pem" -traditional -outform DER -out "${work}/rsa_private.der" \
        2>/dev/null
    openssl rsa -in "${work}/rsa.pem" -RSAPublicKey_out -outform DER \
        -out "${work}/rsa_public.der" 2>/dev/null
    put keys openssl_rsa_public 00 "${work}/rsa_public.der"
    put keys openssl_rsa_private 01 "${work}/rsa_private.der"
    put keys openssl_rsa_private_choice 03 "${work}/rsa_private.der"
    for cert in ca ecca leaf; do
        put keys "openssl_${cert}_cert" 04 "${dir}/${cert}.der"
    done
}

# Texts: semicolon names (UTF-16LE) and code-page-1251 texts.
text_seeds() {
    local i=0 text
    for text in "CN=Test" "C=UA;O=QMK Test;CN=Fuzz CA" \
        "CN=Тестовий сертифікат;O=ДП «Тест»;L=Київ;C=UA;SN=Іваненко;G=Їжак" \
        "O=a;;O=b;CN=;=x;UNKNOWN=y;serialNumber=UA-12345678;T=Директор" \
        "2.5.4.3=dotted;E=user@example.org;OU=відділ;ST=Київська"; do
        i=$((i + 1))
        printf '%s' "${text}" | iconv -f UTF-8 -t UTF-16LE >"${work}/text"
        put name "openssl_text${i}" 00 "${work}/text"
        printf '%s' "${text}" | iconv -f UTF-8 -t CP1251 >"${work}/ansi"
        put codepage "openssl_text${i}" "" "${work}/ansi"
    done
    for ((i = 0; i < 256; i++)); do printf "\\x$(printf %02x "${i}")"; done >"${work}/bytes"
    put codepage openssl_every_byte "" "${work}/bytes"
}

if [ "${1:-}" = "--samples" ]; then
    out="${2:?usage: $0 --samples DIR}"
    shared="${QMK_SHARED_DIR:-../shared}"
    samples="${shared}/samples"
    rm -rf "${out}"
    if [ ! -d "${samples}" ]; then
        echo "no shared samples at ${samples}: no sample seeds"
        exit 0
    fi
    for file in "${samples}"/*; do
        [ -f "${file}" ] || continue
        base="$(basename "${file}")"
        name="sample_${base%.*}"
        [ "$(head -c 1 "${file}" | od -An -tx1 | tr -d ' ')" = 30 ] || continue
        if openssl x509 -inform DER -in "${file}" -noout 2>/dev/null; then
            cert_seeds "${name}" "${file}"
        elif openssl crl -inform DER -in "${file}" -noout 2>/dev/null; then
            crl_seeds "${name}" "${file}"
        else
            der_seeds "${name}" "${file}"
        fi
    done
    echo "sample seeds in ${out}"
    exit 0
fi

out=fuzz/corpus
d="${work}/ca"
mkdir -p "${d}"
cat >"${d}/ca.cnf" <<EOF
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
C = UA
O = QMK Test
CN = Fuzz Seed CA
[ v3_ca ]
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
basicConstraints = critical,CA:true,pathlen:1
keyUsage = critical,cRLSign,keyCertSign
[ v3_leaf ]
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
basicConstraints = CA:false
keyUsage = digitalSignature,nonRepudiation,keyAgreement
extendedKeyUsage = serverAuth,clientAuth,emailProtection,timeStamping,OCSPSigning
subjectAltName = email:user@example.org,DNS:example.org,URI:http://example.org/x,IP:10.0.0.1,dirName:alt_dn
issuerAltName = DNS:ca.example.org
certificatePolicies = 1.2.804.2.1.1.1.2.2,@policy
crlDistributionPoints = URI:http://example.org/ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.org,caIssuers;URI:http://example.org/ca.crt
subjectInfoAccess = caRepository;URI:http://example.org/repo
[ alt_dn ]
CN = Alt Name
O = Alt Org
[ policy ]
policyIdentifier = 1.3.6.1.4.1.99999.1
CPS.1 = http://example.org/cps
userNotice.1 = @notice
[ notice ]
explicitText = "Notice text"
organization = "QMK Test"
noticeNumbers = 1, 2
[ v3_tsa ]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
[ req_ext ]
subjectAltName = DNS:req.example.org
keyUsage = digitalSignature
basicConstraints = CA:false
[ ca ]
default_ca = CA_default
[ CA_default ]
dir = ${d}
database = \$dir/index.txt
certificate = \$dir/ca.pem
private_key = \$dir/ca.key
default_md = sha256
default_crl_days = 30
crlnumber = \$dir/crlnumber
crl_extensions = crl_ext
[ crl_ext ]
authorityKeyIdentifier = keyid:always
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = ${d}
serial = \$dir/tsaserial
signer_cert = \$dir/tsa.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha384
accuracy = secs:1, millisecs:500
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
printf 'R\t491231235959Z\t240101120000Z,keyCompromise\t01\tunknown\t/CN=a\n' >"${d}/index.txt"
printf 'R\t491231235959Z\t240102120000Z,keyTime,20231231101112Z\t80A1B2C3D4E5F607\tunknown\t/CN=b\n' \
    >>"${d}/index.txt"
printf 'R\t491231235959Z\t240103120000Z\t7FFF\tunknown\t/CN=c\n' >>"${d}/index.txt"
printf 'R\t491231235959Z\t240104120000Z,superseded\t0A\tunknown\t/CN=d\n' >>"${d}/index.txt"
echo 1000 >"${d}/crlnumber"
echo 01 >"${d}/tsaserial"
echo "fuzz seed content" >"${d}/data.txt"

run() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }
cd "${d}"
run openssl req -x509 -new -newkey rsa:2048 -nodes -keyout ca.key -config ca.cnf \
    -extensions v3_ca -days 30 -out ca.pem
run openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ecca.key -config ca.cnf -extensions v3_ca -days 30 -out ecca.pem
run openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:secp384r1 -nodes -keyout leaf.key \
    -subj "/C=UA/ST=Kyiv/L=Kyiv/O=QMK Test/OU=Unit/CN=Leaf/serialNumber=UA-1/title=Tester" \
    -config ca.cnf -reqexts req_ext -out leaf.csr
run openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x0102030405060708090a \
    -extfile ca.cnf -extensions v3_leaf -days 30 -out leaf.pem
run openssl req -x509 -new -newkey ed25519 -nodes -keyout ed.key -subj "/CN=Ed25519" -days 30 \
    -out ed.pem
run openssl req -x509 -new -newkey rsa:1024 -nodes -keyout small.key -subj "/CN=No Extensions" \
    -days 30 -config ca.cnf -extensions req_ext -out small.pem
run openssl x509 -in small.pem -out noext.pem
run openssl req -new -newkey rsa:2048 -nodes -keyout tsa.key -subj "/CN=TSA" -config ca.cnf \
    -out tsa.csr
run openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 7 -extfile ca.cnf \
    -extensions v3_tsa -days 30 -out tsa.pem
run openssl ca -batch -gencrl -config ca.cnf -out crl.pem
run openssl ca -batch -gencrl -config ca.cnf -keyfile ecca.key -cert ecca.pem -out eccrl.pem
printf 'R\t491231235959Z\t240103120000Z\t7FFF\tunknown\t/CN=c\n' >index.txt
sed -i 's/^crl_extensions.*//; s/^crlnumber.*//' ca.cnf
run openssl ca -batch -gencrl -config ca.cnf -out crlv1.pem
run openssl cms -sign -in data.txt -signer leaf.pem -inkey leaf.key -certfile ca.pem -outform DER \
    -out signed.der -nodetach
run openssl cms -sign -in data.txt -signer ca.pem -inkey ca.key -outform DER -out detached.der
run openssl cms -encrypt -in data.txt -aes256 -outform DER -out enveloped.der ca.pem
run openssl cms -encrypt -in data.txt -aes128 -outform DER -out kari.der ecca.pem
run openssl ocsp -issuer ca.pem -cert leaf.pem -reqout ocspreq.der -no_nonce
run openssl ocsp -issuer ca.pem -cert leaf.pem -reqout ocspreq_nonce.der
printf 'V\t491231235959Z\t\t0102030405060708090A\tunknown\t/CN=Leaf\n' >index.txt
run openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin ocspreq.der \
    -respout ocspresp.der
run openssl ts -query -data data.txt -sha256 -cert -out tsq.der
run openssl ts -reply -queryfile tsq.der -config ca.cnf -out tsr.der
run openssl ts -reply -queryfile tsq.der -config ca.cnf -token_out -out token.der
run openssl cms -verify -noverify -inform DER -in token.der -out tstinfo.der
run openssl pkcs8 -topk8 -v2 aes-256-cbc -passout pass:seed -in leaf.key -outform DER \
    -out leaf_pk8_enc.der
run openssl pkcs8 -topk8 -nocrypt -in leaf.key -outform DER -out leaf_pk8.der
run openssl ec -in leaf.key -outform DER -out leaf_ec.der
cd - >/dev/null

for cert in ca ecca leaf ed noext tsa; do
    openssl x509 -in "${d}/${cert}.pem" -outform DER -out "${d}/${cert}.der"
    cert_seeds "openssl_${cert}" "${d}/${cert}.der"
done
for crl in crl eccrl crlv1; do
    openssl crl -in "${d}/${crl}.pem" -outform DER -out "${d}/${crl}.der"
    crl_seeds "openssl_${crl}" "${d}/${crl}.der"
done
openssl req -in "${d}/leaf.csr" -outform DER -out "${d}/csr.der"
der_seeds openssl_csr "${d}/csr.der"
cp "${d}/leaf.csr" "${work}/csr_pem"
put pem openssl_csr_pem "" "${work}/csr_pem"
for file in signed detached enveloped kari ocspreq ocspreq_nonce ocspresp tsq tsr leaf_pk8 leaf_ec; do
    der_seeds "openssl_${file}" "${d}/${file}.der"
done
recipient_seeds openssl_kari "${d}/kari.der"
# The national message, request, time-stamp and key classes.
class_message_seeds openssl_msg_signed "${d}/signed.der" 24
class_message_seeds openssl_msg_enveloped "${d}/enveloped.der" 13
put classes openssl_msg_tsq 29 "${d}/tsq.der"
put classes openssl_msg_tsr 2a "${d}/tsr.der"
put classes openssl_msg_tstinfo 28 "${d}/tstinfo.der"
put classes openssl_msg_tstinfo2 33 "${d}/tstinfo.der"
put classes openssl_msg_csr 09 "${d}/csr.der"
put classes openssl_msg_pk8 1d "${d}/leaf_pk8.der"
put classes openssl_msg_pk8_enc 12 "${d}/leaf_pk8_enc.der"
key_seeds "${d}"
text_seeds
echo "seeds written to ${out}"
