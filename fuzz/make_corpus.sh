#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into DIR/<target>/: the bundled
# examples and small edge-case files, made here so that none of them needs to
# be kept in the tree. Seeds of earlier findings come from fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:?usage: fuzz/make_corpus.sh DIR}
mkdir -p "$out/number" "$out/key_line" "$out/whole_run" "$out/envelope" "$out/scene"

seed() { # seed TARGET NAME PRINTF-FORMAT [ARGS...]
    local target=$1 name=$2
    shift 2
    # shellcheck disable=SC2059
    printf "$@" >"$out/$target/$name"
}

# Numbers: every form the conversion knows, and its edges.
n=0
for text in 0 -0 1 +1.5 .5 5. 1.5e-3 1e 1e+ 1E-400 2.2250738585072014e-308 4.9e-324 \
    2.4703282292062327e-324 1.7976931348623157e308 1.7976931348623159e308 1e400 \
    0x1p-1074 0x1.fffffffffffffp1023 0X.8P1 0x 0x.p1 0x1p 9007199254740993 \
    inf -Infinity infinit nan NAN -nan 'nan(0x12)' 'nan(077)' 'nan(12_a)' 'nan(' \
    '   7' $'\t\v-3' '1,5' 'e5' '.e5' '-' '+.' 0000000000000000000001e-21; do
    seed number "n$((n++))" '%s' "$text"
done
seed number long_digits '%s' "1.$(printf '%0800d' 0)1e-5"
seed number long_tie '%s' "9007199254740993$(printf '%0790d' 0)1"

# Key lines: byte 0 even = the line as it is; odd = built from parts.
k=0
for line in '  Key 0.5 1.25 0 0 0 0 0 0 0\n' 'Key 7\n' 'Key\n' 'key 0.5 1.0\n' \
    'Key 0.5 \n' 'Key  0.5 2.0\n' 'Key\t0.5 2.0\n' 'Key 0.5\t2.0 0\n' 'Key 0.5   2.0\n' \
    'Key 0.5 1.0\r\n' 'Key 1.5e-3 2\n' 'Key abc 2\n' 'Key 0.5 12' 'Keyframe 3 4\n' \
    'Key nan inf\n' 'Key 1e300 -1e300\n' 'Channel 0\n'; do
    seed key_line "k$((k++))" "0$line"
done
seed key_line built '1\005 \010\001ab  Key 0.5 ...-2.5e3 7\n'

# Whole files.
cp examples/*.mot "$out/whole_run/"
seed whole_run empty ''
seed whole_run markers 'Channel 0\nChannel 1\nChannel 2\n'
seed whole_run marker_last 'Channel 0\n{\n 1\n Key 1 2\nChannel 2'
seed whole_run huge_count 'Channel 0\n{ Envelope\n  2147483647\n  Key 1 0\n}\n'
seed whole_run odd_counts 'Channel 0\n{\n 1e300\nChannel 1\n{\n nan\n Key 1 1\nChannel 2\n{\n -inf\n'
seed whole_run fractions 'Channel 0\n{\n 2.9\n Key 1 0\n Key 2 1\nChannel 1\n{\n -0.5\nChannel 2\n{\n -1\n'
seed whole_run nan_keys 'Channel 0\n{\n 3\n Key nan 0\n Key 1 nan\n Key inf 2\nChannel 1\n{\n 2\n Key 1 -inf\n Key 2 nan\n'
seed whole_run channels_10 'Channel 10\n{\n 1\n Key 1 5\nChannel 11\n{\n 2\n Key 2 3\n Key 3 4\nChannel 20\n{\n 1\n Key 9 9\n'
seed whole_run crlf 'Channel 0\r\n{\r\n 2\r\n Key 1 0\r\n Key 2 1\r\nChannel 2\r\n{\r\n 1\r\n Key 3 0.5\r\n'
seed whole_run cr_only 'Channel 0\r{\r 2\r Key 1 0\r Key 2 1\r'
seed whole_run nul_bytes 'Channel 0\n{\n 2\n Key 1\000 2\n Ke\000y 3 4\nChan\000nel 1\n'
seed whole_run truncated_key 'Channel 0\n{\n 4\n Key 1 1\n Key 2 2\n Key 3'
seed whole_run count_then_end 'Channel 1\n{\n 3\n'
seed whole_run replaced 'Channel 0\n{\n 1\n Key 5 -7\nChannel 0\n{\n -1\n Key 6 8\n'
seed whole_run shared_times 'Channel 0\n{\n 1\n Key 1 0\nChannel 1\n{\n 2\n Key 2 1\n Key 3 2\nChannel 2\n{\n 2\n Key 4 2\n Key 5 3\n'
seed whole_run unordered 'Channel 0\n{\n 3\n Key 1 5\n Key 2 5\n Key 3 1\nChannel 2\n{\n 2\n Key 4 5\n Key 5 -0\n'
seed whole_run long_line "Channel 0\n{\n 1\n Key 1 $(printf '%0300d' 0)2\n"

# Envelopes: byte 0 even = the file as it is; odd = blocks built from bytes.
for file in examples/*.mot; do
    { printf '0'; cat "$file"; } >"$out/envelope/$(basename "$file")"
done
seed envelope scene_item '0%s' "$(sed -n '/^ObjectMotion/,/^ShadowOptions/p' tests/fixtures/scene.lws)"
seed envelope built_small '\001\003\005\001\002\003\004\005\006\007\010\011\012\013\014\015'
seed envelope built_shapes '\001\002\005\011\200\002\005\000\001\002\003\004\005\006\007\001\002\003\004\005\006\007'
seed envelope refused '0Channel 0\n{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n'
seed envelope channel_12 '0Channel 1\n{ Envelope\n  0\n  Behaviors 1 1\n}\nChannel 12\n{ Envelope\n  0\n  Behaviors 1 1\n}\n'

# Scenes: the test fixture as it is, with CR LF line ends and with a byte
# order mark, and small scenes whose blocks are whole, damaged or odd.
cp tests/fixtures/scene.lws "$out/scene/fixture"
cp tests/fixtures/rig.lws "$out/scene/rig"
sed 's/$/\r/' tests/fixtures/scene.lws >"$out/scene/fixture_crlf"
{ printf '\357\273\277'; cat tests/fixtures/scene.lws; } >"$out/scene/fixture_bom"
null='AddNullObject 10000001 N\nObjectMotion\nNumChannels 2\n'
chan='Channel 0\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n'
seed scene whole "LWSC\n5\n\n$null$chan${chan/0/1}AddLight 20000000\nLightName L\nLightMotion\n$chan"
seed scene not_closed "LWSC\n5\n$null"'Channel 0\n{ Envelope\n  1\n  Key 1 0\n'"$null$chan"
seed scene no_block "LWSC\n5\n$null"'Channel 0\nnot a brace\n'"$chan"
seed scene brace_too_many "LWSC\n5\n$null$chan}\n$chan"
seed scene one_line_braces "LWSC\n5\n$null"'Channel 0\n{ Envelope }\nChannel 1 {\n  { Tag 1 } "a { b"\n}\n'
seed scene cut "LWSC\n3\nLoadObject Objects/ball.lwo\nObjectMotion\nChannel 0\n{ Envelope\n  3\n"
seed scene old_format 'LWSC\n1\n\nLoadObject Objects/ball.lwo\nObjectMotion (unnamed)\n  9\n  1\n'
seed scene loop "LWSC\n5\n\n${null}ParentItem 10000002\n${chan}AddNullObject 10000002 M\nParentItem 10000001\n"
seed scene chain "LWSC\n3\n\nAddNullObject C\nParentItem 10000001\nObjectMotion\n${chan/Key 1 0/Key 1.5 0}AddNullObject P\nPivotPoint 1 2 3\nObjectMotion\n${chan/Channel 0/Channel 3}"
seed scene long_version 'LWSC\n999999\nAddCamera\nCameraMotion\nChannel 0\n{\n}\nCameraName 12\n'

# The account: the whole files above, and scenes with LF and CR LF line ends.
mkdir -p "$out/account"
cp "$out"/whole_run/* "$out/account/"
cp tests/fixtures/scene.lws "$out/account/"
sed 's/$/\r/' tests/fixtures/scene.lws >"$out/account/scene_crlf.lws"
seed account two_items 'LWSC\n5\n\nAddNullObject 10000000 N\033[1m\nObjectMotion\nNumChannels 3\nChannel 0\n{\n 1\n Key 1 2\n}\nUnseenByAlphaChannel 1\n\nAddCamera\nCameraName C\nCameraMotion\nChannel 1\n{\n 1\n Key 3 4\n}\nChannel 11\n{\n 1\n Key 5 6\n}\n'
