#!/usr/bin/python3
"""Checks that the built programs, libraries and plug-ins run on any x86-64
processor: no instruction beyond the baseline (SSE2) outside the wider builds
that the suite's dispatch (simd/simd.h) chooses at run time.

    baseline_scan.py [--expect-wide NAME]... [--skip FOLDER]... FOLDER...

Every ELF file below the folders is disassembled with objdump. An instruction
counts as wider when it is VEX or EVEX encoded (AVX, AVX2, FMA, F16C,
AVX-512: mnemonics that start with "v", and every use of a ymm, zmm, mask or
upper xmm register) or belongs to an extension after SSE2 (SSE3 to SSE4.2,
POPCNT, LZCNT, BMI, MOVBE, ...). Such instructions are accepted only in the
section "suite_wide", where SIMD_WIDE_BUILDS puts the builds it chooses
between. Clones made by target_clones are refused too, with their own
message: their resolver cannot be capped (SUITE_SIMD), so the tests could not
run every path on one machine. Prints each offending function with its first
wider instruction and exits with 1 when there is one, or when a file named
by --expect-wide has no wider build in "suite_wide" (its loops would have lost
their wide builds unseen).
"""
import bisect
import os
import re
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

WIDE_SECTION = "suite_wide"

WIDE_REGISTER = re.compile(r"%(?:[yz]mm\d+|xmm(?:1[6-9]|2\d|3[01])|k[0-7])\b")
# Extensions after SSE2 without a VEX form. TZCNT is left out: compilers
# write it for "rep bsf", which runs as BSF on processors without BMI.
LATER_EXTENSIONS = set("""
addsubpd addsubps haddpd haddps hsubpd hsubps lddqu movddup movshdup movsldup fisttp fisttps fisttpl fisttpll
pabsb pabsw pabsd palignr phaddw phaddd phaddsw phsubw phsubd phsubsw pmaddubsw pmulhrsw pshufb psignb psignw psignd
blendpd blendps blendvpd blendvps dppd dpps extractps insertps movntdqa mpsadbw packusdw pblendvb pblendw pcmpeqq
pextrb pextrd pextrq phminposuw pinsrb pinsrd pinsrq pmaxsb pmaxsd pmaxud pmaxuw pminsb pminsd pminud pminuw
pmovsxbw pmovsxbd pmovsxbq pmovsxwd pmovsxwq pmovsxdq pmovzxbw pmovzxbd pmovzxbq pmovzxwd pmovzxwq pmovzxdq
pmuldq pmulld ptest roundpd roundps roundsd roundss
pcmpestri pcmpestrm pcmpistri pcmpistrm pcmpgtq crc32 crc32b crc32w crc32l crc32q
popcnt lzcnt andn bextr blsi blsmsk blsr bzhi mulx pdep pext rorx sarx shlx shrx movbe adcx adox
aesenc aesenclast aesdec aesdeclast aesimc aeskeygenassist pclmulqdq sha1rnds4 sha1nexte sha1msg1 sha1msg2
sha256rnds2 sha256msg1 sha256msg2
""".split())
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "bnd", "notrack", "data16", "addr32",
            "cs", "ds", "es", "fs", "gs", "ss", "rex", "rex.w", "{vex}", "{evex}"}
CLONE = re.compile(r"^(.*)\.(?:avx|sse|fma|bmi|arch)[\w.=-]*\.\d+$")
SECTION = re.compile(r"^Disassembly of section (.+):$", re.M)
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$", re.M)
# An instruction line that may be wider: a mnemonic (after prefixes) that
# starts with "v" or is one of LATER_EXTENSIONS, or a wide register.
CANDIDATE = re.compile(r"^\s+[0-9a-f]+:\t((?:[a-z.0-9{}]+ +)*?(?:v|" + "|".join(sorted(LATER_EXTENSIONS, key=len, reverse=True))
                       + r")[a-z0-9]*\b.*|.*%(?:[yz]mm|xmm[123]\d|k[0-7]\b).*)$", re.M)


def wider(text):
    """The reason an instruction (objdump's AT&T text) is beyond the baseline, or None."""
    words = text.split()
    while words and (words[0] in PREFIXES or words[0].startswith("rex.")):
        words = words[1:]
    if not words:
        return None
    mnemonic = words[0]
    if mnemonic.startswith("v") and mnemonic not in ("verr", "verw"):
        return "VEX/EVEX"
    if mnemonic in LATER_EXTENSIONS:
        return "after SSE2"
    if WIDE_REGISTER.search(text):
        return "wide register"
    return None


def scan(path):
    """({function: (section, first wider instruction, why)} for the functions outside
    "suite_wide" that have one, the number of functions in "suite_wide" that have one)."""
    text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-w", path], capture_output=True,
                          text=True, errors="replace").stdout
    # Most lines are plain: find the candidates with one search over the whole
    # text, then look up the function and section each lies in.
    sections = [(m.start(), m.group(1)) for m in SECTION.finditer(text)]
    functions = [(m.start(), m.group(1)) for m in FUNCTION.finditer(text)]
    found = {}
    wide = set()
    for m in CANDIDATE.finditer(text):
        insn = m.group(1)
        why = wider(insn)
        if not why:
            continue
        section = enclosing(sections, m.start())
        function = enclosing(functions, m.start())
        if section == WIDE_SECTION:
            wide.add(function)
        elif function not in found:
            found[function] = (section, insn.strip(), why)
    return found, len(wide)


def enclosing(marks, at):
    """The name of the last mark (position, name) before `at`."""
    i = bisect.bisect_right(marks, (at, "\uffff")) - 1
    return marks[i][1] if i >= 0 else None


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def main(args):
    expect_wide = []
    skip = set()
    folders = []
    while args:
        if args[0] == "--expect-wide" and len(args) > 1:
            expect_wide.append(args[1])
            args = args[2:]
        elif args[0] == "--skip" and len(args) > 1:
            skip.add(os.path.realpath(args[1]))
            args = args[2:]
        else:
            folders.append(args[0])
            args = args[1:]
    files = []
    for top in folders:
        for root, dirs, names in os.walk(top):
            dirs[:] = [d for d in dirs
                       if d != "CMakeFiles" and os.path.realpath(os.path.join(root, d)) not in skip]
            for n in names:
                p = os.path.join(root, n)
                if not os.path.islink(p) and not n.endswith((".o", ".a")) and is_elf(p):
                    files.append(p)
    if not files:
        print("baseline_scan: no ELF file below " + " ".join(folders))
        return 2
    with ProcessPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        results = dict(zip(files, pool.map(scan, files)))
    bad = 0
    for name in expect_wide:
        counts = [results[p][1] for p in results if os.path.basename(p) == name]
        if not counts:
            print(f"{name}: not found below " + " ".join(folders))
            bad += 1
        elif max(counts) == 0:
            print(f"{name}: no wider build in section {WIDE_SECTION}")
            bad += 1
        else:
            print(f"{name}: {max(counts)} wider builds in section {WIDE_SECTION}")
    for path in sorted(results):
        found = results[path][0]
        names = demangle(sorted(found))
        for function in sorted(found):
            section, insn, why = found[function]
            clone = CLONE.match(function)
            if clone:
                what = "a target_clones clone: its resolver ignores SUITE_SIMD, use SIMD_WIDE_BUILDS"
            else:
                what = "outside any build chosen at run time"
            print(f"{path}: {names.get(function, function)} [{section}]: {insn} ({why}; {what})")
            bad += 1
    print(f"baseline_scan: {len(files)} files; {bad} faults")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
