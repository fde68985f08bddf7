#!/usr/bin/env bash
# Produces vectors.txt with tools that share no code with Corvane: Python's
# hashlib for the digests and the openssl command for AES-256 OFB. The key and
# IV are the ASCII bytes of characters 1-32 and 33-48 of the lower-case
# SHA-512 hex digest of the pass phrase.
#
# Lines: digest ALGORITHM TEXT_HEX DIGEST
#        cipher PASSPHRASE_HEX PLAIN_HEX CIPHER_HEX
set -euo pipefail
cd "$(dirname "$0")"

hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

{
    for text in "" "abc" "Corvane" "Привет, мир" "1A2B3C4D"; do
        for algo in sha512 sha256 md5; do
            digest=$(python3 -c 'import hashlib,sys; print(hashlib.new(sys.argv[1], sys.argv[2].encode()).hexdigest())' "$algo" "$text")
            echo "digest $algo $(hex "$text") $digest"
        done
    done

    # 100 bytes: 0x03, 0x0a, 0x11, ... (7i+3 mod 256)
    plain=$(python3 -c 'print(bytes((7*i+3)%256 for i in range(100)).hex())')
    for phrase in "" "Corvane test pass phrase" \
        'k9!Qw#2Lr$Vb7@Zx%Mn4^Tp8&Hs1*Jd6(Fg3)Ck0-Ua5_Ye9+Io2=Pl7[Ow4]Rq'; do
        sha=$(python3 -c 'import hashlib,sys; print(hashlib.sha512(sys.argv[1].encode()).hexdigest())' "$phrase")
        key=$(hex "${sha:0:32}")
        iv=$(hex "${sha:32:16}")
        cipher=$(printf '%s' "$plain" | xxd -r -p | openssl enc -aes-256-ofb -K "$key" -iv "$iv" | od -An -v -tx1 | tr -d ' \n')
        echo "cipher $(hex "$phrase") $plain $cipher"
    done
} > vectors.txt
