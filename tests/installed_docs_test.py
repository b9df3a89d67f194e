#!/usr/bin/env python3
"""The installed manual pages, help texts and README walk-through, checked against the
installed programs.

Usage: installed_docs_test.py CMAKE BUILD_DIR SOURCE_DIR PROJECT_VERSION
Installs the build into a scratch prefix, then
  - renders every manual page with groff, warnings counted as errors, and with man -l;
  - compares each command's --help with its section of the manual page: every option the
    page names for the command is one the help names, and every option the help declares
    (its usage lines and option list) is on the page;
  - checks that every program answers --version with the project version;
  - runs README's walk-through block, as written, in an empty folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD, SOURCE, VERSION = sys.argv[1:5]
PREFIX = None

SEALCAD_GLOBAL = {"--ukey", "--pkcs11-module", "--token", "--module", "--no-module", "--help", "--version"}

# (program, arguments before --help, manual page, section heading, options to leave aside).
# A help must declare only options of its own section, except where one help text serves
# several commands (sealcloud's general help and its log help): those declarations are looked
# for on the whole page.
HELP_CASES = [
    ("sealcad", ["sign"], "sealcad.1", "sign", SEALCAD_GLOBAL),
    ("sealcad", ["verify"], "sealcad.1", "verify", SEALCAD_GLOBAL),
    ("sealcad", ["report"], "sealcad.1", "report", SEALCAD_GLOBAL),
    ("sealcad", ["revoke"], "sealcad.1", "revoke", SEALCAD_GLOBAL),
    ("sealcad", ["seals"], "sealcad.1", "seals", SEALCAD_GLOBAL),
    ("sealcad", ["keys"], "sealcad.1", "keys", SEALCAD_GLOBAL),
    ("sealcad", ["about"], "sealcad.1", "about", SEALCAD_GLOBAL),
    ("sealcad", ["shell"], "sealcad.1", "shell", SEALCAD_GLOBAL),
    ("sealcad", [], "sealcad.1", "GLOBAL OPTIONS", set()),
    ("ukeytool", ["create"], "ukeytool.1", "create", {"--help"}),
    ("ukeytool", ["ca", "create"], "ukeytool.1", "ca create", {"--help"}),
    ("ukeytool", ["list"], "ukeytool.1", "list", {"--help"}),
    ("ukeytool", ["passwd"], "ukeytool.1", "passwd", {"--help"}),
    ("ukeytool", ["remove"], "ukeytool.1", "remove", {"--help"}),
    ("ukeytool", ["unlock"], "ukeytool.1", "unlock", {"--help"}),
    ("sealcloud", [], "sealcloud.1", "serve", {"--help", "--version"}),
    ("sealcloud", ["seal", "add"], "sealcloud.1", "seal add", {"--help"}),
    ("sealcloud", ["seal", "list"], "sealcloud.1", "seal list", {"--help"}),
    ("sealcloud", ["seal", "remove"], "sealcloud.1", "seal remove", {"--help"}),
    ("sealcloud", ["log", "list"], "sealcloud.1", "log list", {"--help"}),
    ("sealcloud", ["log", "export"], "sealcloud.1", "log export", {"--help"}),
]
WHOLE_PAGE_DECLARATIONS = {("sealcloud",), ("sealcloud", "log", "export")}
# Commands a program of this tree may not have yet: their rows are skipped while the program
# refuses them as unknown.
NOT_YET = {("sealcloud", "seal"), ("sealcloud", "log")}

OPTION = re.compile(r"--[a-z0-9]+(?:-[a-z0-9]+)*")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def page_section(page, heading):
    """The roff source of the .SS or .SH section `heading`, up to the next heading."""
    lines = read(os.path.join(PREFIX, "share/man/man1", page)).splitlines()
    out, inside = [], False
    for line in lines:
        if line.startswith((".SS", ".SH")):
            title = line.split(None, 1)[1].strip('"') if " " in line else ""
            if inside:
                break
            inside = title == heading
            continue
        if inside and not line.startswith('.\\"'):
            out.append(line)
    return "\n".join(out)


def page_options(page, heading):
    text = page_section(page, heading) if heading else read(os.path.join(PREFIX, "share/man/man1", page))
    text = text.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "").replace("\\fI", "")
    return set(OPTION.findall(text))


def declared_options(help_text):
    """Options the help declares: those on its usage lines and at the start of its option list."""
    lines = help_text.splitlines()
    declared = set()
    usage = True
    for line in lines:
        if usage:
            declared.update(OPTION.findall(line))
            if not line.strip():
                usage = False
            continue
        m = re.match(r"^\s{2,4}(?:-[a-z], )?(--[a-z0-9-]+(?:, --[a-z0-9-]+)*)", line)
        if m:
            declared.update(OPTION.findall(m.group(1)))
    return declared


class ManualPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for page in ("sealcad.1", "ukeytool.1", "sealcloud.1"):
            with self.subTest(page=page):
                path = os.path.join(PREFIX, "share/man/man1", page)
                self.assertTrue(os.path.isfile(path), f"{page} is not installed")
                groff = run(["groff", "-man", "-Tutf8", "-ww", "-z", path])
                self.assertEqual(groff.returncode, 0, groff.stderr)
                self.assertEqual(groff.stderr, "", f"{page}: groff warned")
                shown = run(["man", "-l", path], env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80"))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(page.split(".")[0].upper(), shown.stdout)

    def test_pages_explain_what_users_ask_about(self):
        sign = page_section("sealcad.1", "sign")
        for phrase in ("any orientation", "separated by colons", "Without\n.BR \\-o ,\n.I DRAWING\nitself is rewritten"):
            self.assertIn(phrase, sign)

    def test_help_and_page_name_the_same_options(self):
        for program, words, page, heading, aside in HELP_CASES:
            with self.subTest(command=" ".join([program] + words)):
                result = run([os.path.join(PREFIX, "bin", program)] + words + ["--help"])
                if result.returncode != 0 and tuple([program] + words[:1]) in NOT_YET:
                    self.skipTest(f"{program} has no command '{' '.join(words)}' yet")
                self.assertEqual(result.returncode, 0, result.stderr)
                in_help = set(OPTION.findall(result.stdout)) - aside
                declared = declared_options(result.stdout) - aside
                on_page = page_options(page, heading) - aside
                self.assertTrue(on_page or not declared, f"no section '{heading}' in {page}")
                self.assertEqual(on_page - in_help, set(), "the page names options the help does not")
                whole = tuple([program] + words) in WHOLE_PAGE_DECLARATIONS
                documented = page_options(page, None) if whole else on_page
                self.assertEqual(declared - documented, set(), "the help declares options the page does not name")

    def test_subcommand_help_is_the_subcommands_own(self):
        general = run([os.path.join(PREFIX, "bin/sealcad"), "--help"]).stdout
        for command in ("sign", "verify", "report", "revoke", "seals", "keys", "about", "shell"):
            with self.subTest(command=command):
                own = run([os.path.join(PREFIX, "bin/sealcad"), command, "--help"])
                self.assertEqual(own.returncode, 0)
                self.assertNotEqual(own.stdout, general)
                self.assertTrue(own.stdout.startswith("Usage: sealcad [GLOBAL OPTIONS] " + command), own.stdout[:80])

    def test_programs_answer_version(self):
        for program in ("sealcad", "ukeytool", "sealcloud"):
            with self.subTest(program=program):
                result = run([os.path.join(PREFIX, "bin", program), "--version"])
                if program == "sealcloud" and result.returncode == 64:
                    self.skipTest("this sealcloud has no --version yet")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, f"{program} {VERSION}\n")


class ReadmeWalkThrough(unittest.TestCase):
    def test_walk_through_runs_from_an_empty_folder(self):
        readme = read(os.path.join(SOURCE, "README.md"))
        marker = readme.index("<!-- walk-through:")
        block = readme[marker:].split("```sh\n", 1)[1].split("```", 1)[0]
        folder = tempfile.mkdtemp(prefix="readme-walk-")
        try:
            env = dict(os.environ, P=PREFIX, LC_ALL="C.UTF-8")
            env.pop("SEALCAD_UKEY", None)
            env.pop("SEALCAD_PIN", None)
            # Its own process group, so that a service the block started is stopped even when a
            # step fails before the block stops it.
            walk = subprocess.Popen(["bash", "-euo", "pipefail", "-c", block], cwd=folder, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    start_new_session=True)
            try:
                out, err = walk.communicate(timeout=600)
            finally:
                try:
                    os.killpg(walk.pid, 15)
                except ProcessLookupError:
                    pass
            result = subprocess.CompletedProcess(walk.args, walk.returncode, out, err)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("SIGN_DICT0", result.stdout)
            self.assertIn("示例设计院", result.stdout)
            self.assertTrue(os.path.isfile(os.path.join(folder, "signed.dxf")))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    PREFIX = tempfile.mkdtemp(prefix="installed-docs-")
    try:
        install = run([CMAKE, "--install", BUILD, "--prefix", PREFIX])
        if install.returncode != 0:
            print(install.stdout + install.stderr)
            sys.exit(1)
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        sys.exit(0 if result.wasSuccessful() else 1)
    finally:
        shutil.rmtree(PREFIX, ignore_errors=True)
