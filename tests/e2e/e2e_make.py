"""End-to-end: the Makefile's targets as a newcomer meets them, and the
README's install line.

  make run      without a network: the feeds fail, and its last line says
                what exit status 2 means, not make's "Error 2"
  make install  DESTDIR and PREFIX: the program, stripped, and its manual
                page; it builds nothing, so that an install by the
                administrator after a build of an ordinary user leaves that
                user's build folder theirs, and says to run make first when
                nothing was built
  make win-zip  the static, stripped .exe, the README, the user's docs
                (none for developers, no link to one left out), the example
                lists (the Windows build's suite)
  Wine          every Wine program the Windows suites start runs in the
                build's own prefix (a guard refuses any other), and a change
                of the user's own prefix meanwhile is a warning
  README.md     its install line installs what .ci/run installs

The native build's suite runs the cases of make run, make install and the
README; the Windows build's suite the zip. They run make in the sources
with the build folder of the program under test.
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import harness
from harness import Config, IsWindowsBuild, WorkDir

SOURCE_DIR = os.path.normpath(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))

# Seconds make may take: it configures and checks the build first.
MAKE_TIMEOUT = 300


def Make(*args, env=None):
    """Runs make in the sources with `args`; returns (output, status). The
    make that runs the suites shares no job server with it."""
    environment = harness.ToolEnvironment(env)
    for name in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS"):
        environment.pop(name, None)
    done = subprocess.run(["make", "-C", SOURCE_DIR, "--no-print-directory", "JOBS=1"] +
                          list(args), env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=MAKE_TIMEOUT)
    return done.stdout, done.returncode


def BuildDir():
    return os.path.dirname(Config.binary)


def NativeOnly(case):
    def Checked(self, *args, **kwargs):
        if IsWindowsBuild():
            self.skipTest("a case of the native build's suite")
        return case(self, *args, **kwargs)
    Checked.__name__ = case.__name__
    Checked.__doc__ = case.__doc__
    return Checked


def SectionNames(path, objdump="objdump"):
    """The names of the sections of the program at `path` (ELF or PE), as
    objdump -h lists them."""
    dump = subprocess.run([objdump, "-h", path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    if dump.returncode != 0:
        raise AssertionError("%s -h %s: %r" % (objdump, path, dump.stderr))
    return re.findall(rb"^\s*\d+\s+(\S+)\s", dump.stdout, re.M)


def DebugSections(path, objdump="objdump"):
    """The sections of the program at `path` that a stripped program has
    not: its debug information and its symbol table."""
    return [name for name in SectionNames(path, objdump)
            if name.startswith((b".debug", b".zdebug")) or name == b".symtab"]


def Version():
    """The version the program says it is, e.g. b"1.1.0"."""
    done = subprocess.run(harness.ToolCommand() + ["--version"],
                          env=harness.ToolEnvironment(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, timeout=harness.RUN_TIMEOUT)
    match = re.fullmatch(rb"trawlfeed (\d+\.\d+\.\d+)\r?\n", done.stdout)
    if not match:
        raise AssertionError("--version said %r" % done.stdout)
    return match.group(1).decode()


class MakeRunTest(unittest.TestCase):

    @NativeOnly
    def test_a_run_without_network_explains_its_status_in_one_line(self):
        with WorkDir(harness.ONE_FEED) as work:
            # The closed port stands for a machine without a network.
            out, status = Make("run", "RUN_DIR=" + work.path,
                               "BUILD_DIR=" + BuildDir(),
                               env={"TRAWLFEED_CONNECT_TO": harness.CLOSED_PORT_ADDRESS})
            lines = out.splitlines()
            self.assertIn(b"   bike (sss): . . . . Failed (could not connect)", lines)
            self.assertEqual(lines[-1],
                             b"Exit status 2: the run ended, but one feed or more Failed "
                             b"(the reason is in brackets on its line; docs/failures.md "
                             b"says what to do). Without a network, try make demo.")
            self.assertNotIn(b"Error 2", out)
            self.assertEqual(status, 0)

    @NativeOnly
    def test_a_run_that_cannot_be_done_fails(self):
        with WorkDir() as work:
            out, status = Make("run", "RUN_DIR=" + work.path, "BUILD_DIR=" + BuildDir())
            self.assertIn(b"Error: Could not load clcities.txt", out)
            self.assertNotIn(b"Exit status 2", out)
            self.assertNotEqual(status, 0)


class MakeInstallTest(unittest.TestCase):

    @NativeOnly
    def test_install_puts_the_program_and_its_manual_page_under_destdir(self):
        with tempfile.TemporaryDirectory(prefix="trawlfeed-destdir-") as dest:
            out, status = Make("install", "DESTDIR=" + dest, "PREFIX=/opt/tf",
                               "BUILD_DIR=" + BuildDir())
            self.assertEqual(status, 0, out)
            installed = sorted(
                os.path.relpath(os.path.join(folder, name), dest)
                for folder, _, names in os.walk(dest) for name in names)
            self.assertEqual(installed, ["opt/tf/bin/trawlfeed",
                                         "opt/tf/share/man/man1/trawlfeed.1"])
            program = os.path.join(dest, "opt/tf/bin/trawlfeed")
            self.assertTrue(os.access(program, os.X_OK))
            # Stripped: the build's program, less its debug information.
            self.assertTrue(DebugSections(Config.binary))
            self.assertEqual(DebugSections(program), [])
            self.assertLess(os.path.getsize(program), os.path.getsize(Config.binary))
            shown = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, timeout=harness.RUN_TIMEOUT)
            self.assertEqual(shown.stdout, b"trawlfeed %s\n" % Version().encode())
            with open(os.path.join(dest, "opt/tf/share/man/man1/trawlfeed.1")) as f:
                page = f.read()
            # The version of the page is the program's own.
            self.assertRegex(page.splitlines()[0],
                             r'^\.TH TRAWLFEED 1 .*"trawlfeed %s"' % re.escape(Version()))
            for part in ("clcities.txt", "clsearch.txt", "trawlfeed.ini",
                         "trawlfeed.html", "EXIT STATUS", "no\\-open"):
                self.assertIn(part, page)
            # Every setting of the program's table, with its variable.
            with open(os.path.join(SOURCE_DIR, "app", "settings.cc")) as f:
                settings = re.findall(r'\{"(\w+)", k\w+Setting,', f.read())
            self.assertIn("notify_failures", settings)
            for name in settings:
                self.assertIn('.BR %s ", " TRAWLFEED_%s\n' % (name, name.upper()), page)
            # Every exit status, a notification that failed among the 2s.
            statuses = re.findall(r"^\.TP\n\.B (\d+)\n", page, re.M)
            self.assertEqual(sorted(statuses), ["0", "1", "130", "2"])
            self.assertIn("a notification could not be sent", " ".join(page.split()))
            if shutil.which("man"):
                shown = subprocess.run(["man", "-l", os.path.join(
                    dest, "opt/tf/share/man/man1/trawlfeed.1")],
                    env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""),
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(b"SYNOPSIS", shown.stdout)


    @NativeOnly
    def test_install_before_make_says_to_run_make_and_builds_nothing(self):
        with tempfile.TemporaryDirectory(prefix="trawlfeed-nobuild-") as folder:
            build = os.path.join(folder, "build")
            with tempfile.TemporaryDirectory(prefix="trawlfeed-destdir-") as dest:
                out, status = Make("install", "DESTDIR=" + dest, "BUILD_DIR=" + build)
                self.assertEqual(os.listdir(dest), [])
            self.assertNotEqual(status, 0)
            self.assertIn(("Nothing to install: %s/trawlfeed is not built. Run make "
                           "first (as yourself), then make install." % build).encode(),
                          out.splitlines())
            self.assertFalse(os.path.exists(build))


# The ordinary user that builds in the install case when the suites run as
# the administrator (.ci/run makes it).
ORDINARY_USER = "trawlfeed-ci"


def OrdinaryUser():
    """The account of ORDINARY_USER, or None when there is none."""
    try:
        return pwd.getpwnam(ORDINARY_USER)
    except KeyError:
        return None


class InstallAfterUserBuildTest(unittest.TestCase):
    """A newcomer builds as themselves, installs with sudo, builds again."""

    def AsUser(self, user, tree, *args):
        """Runs make in `tree` as `user`, with an environment of their own;
        gives (output, status)."""
        done = subprocess.run(
            ["runuser", "-u", user.pw_name, "--", "env", "-i",
             "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + user.pw_dir,
             "make", "-C", tree, "--no-print-directory", "JOBS=2"] + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, timeout=2 * MAKE_TIMEOUT)
        return done.stdout, done.returncode

    @NativeOnly
    def test_install_by_the_administrator_leaves_the_users_build_theirs(self):
        if os.geteuid() != 0:
            self.skipTest("installing for all needs the administrator, and the "
                          "suites run as an ordinary user")
        user = OrdinaryUser()
        if user is None or not shutil.which("runuser"):
            self.skipTest("no ordinary user %s to build as" % ORDINARY_USER)
        with tempfile.TemporaryDirectory(prefix="trawlfeed-userbuild-") as folder:
            tree = os.path.join(folder, "trawlfeed")
            shutil.copytree(SOURCE_DIR, tree, symlinks=True, ignore=shutil.ignore_patterns(
                ".git", "build", "build-*", "demo"))
            for path in [folder] + [os.path.join(top, name)
                                    for top, folders, files in os.walk(folder)
                                    for name in folders + files]:
                os.lchown(path, user.pw_uid, user.pw_gid)
            out, status = self.AsUser(user, tree)
            self.assertEqual(status, 0, out[-3000:])
            with tempfile.TemporaryDirectory(prefix="trawlfeed-destdir-") as dest:
                out, status = Make("-C", tree, "install", "DESTDIR=" + dest)
                self.assertEqual(status, 0, out[-3000:])
                self.assertEqual(DebugSections(
                    os.path.join(dest, "usr/local/bin/trawlfeed")), [])
            build = os.path.join(tree, "build")
            foreign = [os.path.relpath(os.path.join(top, name), build)
                       for top, folders, files in os.walk(build)
                       for name in folders + files
                       if os.lstat(os.path.join(top, name)).st_uid != user.pw_uid]
            self.assertEqual(foreign, [])
            out, status = self.AsUser(user, tree)
            self.assertEqual(status, 0, out[-3000:])
            self.assertNotIn(b"Permission denied", out)


# The docs of the Windows zip: those for the program's users.
USER_DOCS = ["lists.md", "settings.md", "failures.md", "report.md", "report.png",
             "report-narrow.png", "notifications.md", "bridges.md", "https.md",
             "shapes.md"]


class WinZipTest(unittest.TestCase):

    def test_the_zip_holds_the_exe_the_readme_and_the_lists(self):
        if not IsWindowsBuild():
            self.skipTest("a case of the Windows build's suite")
        build_win = BuildDir()
        make_args = ["win-zip", "WIN_BUILD_DIR=" + build_win]
        if Config.fakefeed:
            # The native build whose fake feed service the build names.
            make_args.append("BUILD_DIR=" + os.path.dirname(os.path.dirname(
                Config.fakefeed)))
        out, status = Make(*make_args)
        self.assertEqual(status, 0, out)
        name = "trawlfeed-%s-windows" % Version()
        with zipfile.ZipFile(os.path.join(build_win, name + ".zip")) as archive:
            names = set(archive.namelist())
            for member in ("trawlfeed.exe", "README.md", "clcities.txt",
                           "clsearch.txt"):
                self.assertIn(name + "/" + member, names)
            self.assertTrue(any(n.startswith(name + "/docs/") for n in names), names)
            with open(os.path.join(SOURCE_DIR, "examples", "clsearch.txt"), "rb") as f:
                self.assertEqual(archive.read(name + "/clsearch.txt"), f.read())
            # The user's docs alone, and no link to a file that is not there.
            self.assertEqual(sorted(n[len(name + "/docs/"):] for n in names
                                    if n.startswith(name + "/docs/") and
                                    not n.endswith("/")), sorted(USER_DOCS))
            for member in sorted(n for n in names if n.endswith(".md")):
                text = archive.read(member).decode()
                for link in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", text):
                    if re.match(r"^[a-z]+:", link):
                        continue
                    target = os.path.normpath(os.path.join(os.path.dirname(member), link))
                    self.assertIn(target, names, "%s links to %s" % (member, link))
            exe = archive.read(name + "/trawlfeed.exe")
        self.assertEqual(exe[:2], b"MZ")
        # Stripped: the build's program, less its debug information.
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump:
            with tempfile.TemporaryDirectory(prefix="trawlfeed-zip-") as folder:
                zipped = os.path.join(folder, "trawlfeed.exe")
                with open(zipped, "wb") as f:
                    f.write(exe)
                self.assertTrue(DebugSections(Config.binary, objdump))
                self.assertEqual(DebugSections(zipped, objdump), [])
        self.assertLess(len(exe), os.path.getsize(Config.binary))
        # Static: the DLLs it imports are the system's alone.
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump:
            dump = subprocess.run([objdump, "-p", Config.binary], stdout=subprocess.PIPE,
                                  timeout=60, check=True).stdout
            dlls = {d.lower() for d in re.findall(rb"DLL Name: (\S+)", dump)}
            self.assertTrue(dlls, dump[:400])
            for dll in dlls:
                self.assertNotRegex(dll, rb"^(libstdc|libgcc|libwinpthread|libssl|libcrypto)")


class WinePrefixTest(unittest.TestCase):

    def test_wine_runs_in_the_builds_own_prefix(self):
        """The Windows build's suites run Wine in build-win/wine-prefix,
        never in the user's own prefix (~/.wine, or WINEPREFIX)."""
        if not IsWindowsBuild():
            self.skipTest("a case of the Windows build's suite")
        prefix = os.path.join(BuildDir(), "wine-prefix")
        self.assertEqual(harness.ToolEnvironment()["WINEPREFIX"], prefix)
        # ctest gives the same prefix to every test of the build.
        if "WINEPREFIX" in os.environ:
            self.assertEqual(os.environ["WINEPREFIX"], prefix)
        Version()  # a run under Wine, in that prefix
        self.assertTrue(os.path.exists(os.path.join(prefix, "system.reg")))

    def test_a_wine_start_outside_the_builds_prefix_is_refused(self):
        """The suites' runner, the build's wine-in-build-prefix, starts no
        Wine program in any other prefix."""
        if not IsWindowsBuild():
            self.skipTest("a case of the Windows build's suite")
        self.assertEqual(os.path.basename(Config.runner), "wine-in-build-prefix")
        with tempfile.TemporaryDirectory(prefix="trawlfeed-home-") as home:
            for prefix in (None, os.path.join(home, "other-prefix")):
                done = subprocess.run(
                    [Config.runner, Config.binary, "--version"],
                    env=harness.ToolEnvironment({"WINEPREFIX": prefix, "HOME": home}),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, timeout=harness.RUN_TIMEOUT)
                self.assertEqual(done.returncode, 125, done.stderr)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(os.listdir(home), [])


def WriteScript(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class WineGuardTest(unittest.TestCase):
    """The guards that keep every Wine program of the Windows suites in the
    build's own prefix: the runner made from tests/wine, and the harness."""

    @NativeOnly
    def test_the_runner_starts_wine_in_the_builds_prefix_alone(self):
        with tempfile.TemporaryDirectory(prefix="trawlfeed-guard-") as folder:
            prefix = os.path.join(folder, "build-win", "wine-prefix")
            started = os.path.join(folder, "started")
            wine = os.path.join(folder, "wine")
            WriteScript(wine, '#!/bin/sh\necho "$WINEPREFIX $*" >> "%s"\n' % started)
            with open(os.path.join(SOURCE_DIR, "tests", "wine",
                                   "wine_in_build_prefix.in")) as f:
                script = f.read()
            runner = os.path.join(folder, "wine-in-build-prefix")
            WriteScript(runner, script.replace("@TRAWLFEED_WINE_PREFIX@", prefix)
                        .replace("@TRAWLFEED_WINE@", wine))
            home_prefix = os.path.join(folder, ".wine")
            cases = [  # (WINEPREFIX, status, what it says)
                (None, 125, "wine-in-build-prefix: refused to start Wine in ~/.wine, "
                            "not the build's prefix %s" % prefix),
                (home_prefix, 125, "wine-in-build-prefix: refused to start Wine in "
                                   "%s, not the build's prefix %s" % (home_prefix, prefix)),
                (prefix + "/", 125, None),
                (prefix, 0, ""),
            ]
            for wineprefix, status, said in cases:
                with self.subTest(wineprefix=wineprefix):
                    env = dict(os.environ, HOME=folder)
                    env.pop("WINEPREFIX", None)
                    if wineprefix is not None:
                        env["WINEPREFIX"] = wineprefix
                    done = subprocess.run([runner, "prog.exe", "--version"], env=env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(done.returncode, status)
                    if said is not None:
                        self.assertEqual(done.stderr.decode(), said + ("\n" if said else ""))
                    if status:
                        self.assertFalse(os.path.exists(started))
            with open(started) as f:
                self.assertEqual(f.read(), "%s prog.exe --version\n" % prefix)

    @NativeOnly
    def test_a_windows_suite_started_for_another_prefix_is_refused(self):
        with tempfile.TemporaryDirectory(prefix="trawlfeed-guard-") as folder:
            exe = os.path.join(folder, "trawlfeed.exe")
            open(exe, "wb").close()
            started = os.path.join(folder, "started")
            runner = os.path.join(folder, "wine")
            WriteScript(runner, '#!/bin/sh\necho "$WINEPREFIX $*" >> "%s"\n' % started)
            other = os.path.join(folder, "other-prefix")
            done = subprocess.run(
                [sys.executable, os.path.abspath(__file__), "--binary", exe,
                 "--runner", runner, "-k", "no_such_case"],
                env=dict(os.environ, WINEPREFIX=other), stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertEqual(done.stdout.decode().splitlines(), [
                "Refused: WINEPREFIX is %s, but the Windows build's suites run "
                "Wine in the build's own prefix %s alone"
                % (other, os.path.join(folder, "wine-prefix")),
                "0 passed, 1 failed"])
            self.assertFalse(os.path.exists(started))


class UserPrefixCheckTest(unittest.TestCase):
    """tests/wine/user_prefix.py: a change of the user's own prefix while
    the Windows suites ran is one warning line, not a failure."""

    @NativeOnly
    def test_a_change_of_the_users_prefix_is_one_warning_line(self):
        check = os.path.join(SOURCE_DIR, "tests", "wine", "user_prefix.py")

        def Run(env, *args):
            return subprocess.run([sys.executable, check] + list(args), env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)

        for change in ("none", "system.reg", "made"):
            with self.subTest(change=change), \
                    tempfile.TemporaryDirectory(prefix="trawlfeed-prefix-") as folder:
                prefix = os.path.join(folder, "prefix")
                env = dict(os.environ, WINEPREFIX=prefix)
                if change != "made":
                    os.mkdir(prefix)
                    with open(os.path.join(prefix, "system.reg"), "w") as f:
                        f.write("WINE REGISTRY Version 2\n")
                snapshot = os.path.join(folder, "snapshot.json")
                self.assertEqual(Run(env, "snapshot", snapshot).returncode, 0)
                if change == "system.reg":
                    with open(os.path.join(prefix, "system.reg"), "a") as f:
                        f.write("[Software\\\\Other]\n")
                elif change == "made":
                    os.mkdir(prefix)
                # The check reads the prefix from the snapshot, whatever
                # WINEPREFIX is then.
                done = Run(dict(os.environ, WINEPREFIX=folder), "check", snapshot)
                self.assertEqual(done.returncode, 0, done.stderr)
                if change == "none":
                    self.assertEqual(done.stdout.decode(),
                                     "The user's Wine prefix %s is as it was\n" % prefix)
                    self.assertEqual(done.stderr, b"")
                else:
                    self.assertEqual(done.stdout, b"")
                    lines = done.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(
                        "Warning: the user's Wine prefix %s changed while the Windows "
                        "suites ran, by another program" % prefix), lines[0])
                    self.assertTrue(lines[0].endswith(
                        "system.reg changed" if change == "system.reg"
                        else "the prefix was made"), lines[0])


def ArrayOf(script, name):
    """The words of the bash array `name`=( ... ) of `script`, comments left
    out."""
    match = re.search(r"^%s=\((.*?)\)" % name, script, re.S | re.M)
    if not match:
        raise AssertionError("no %s=( ... ) in .ci/run" % name)
    words = []
    for line in match.group(1).splitlines():
        words += line.split("#", 1)[0].split()
    return words


def Section(readme, heading):
    """The text of README.md's section `heading` (a "## " heading), up to
    the next such heading."""
    match = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(heading), readme,
                      re.S | re.M)
    if not match:
        raise AssertionError("no section %r in README.md" % heading)
    return match.group(1)


def InstallLines(text):
    return [line.strip() for line in text.splitlines()
            if line.strip().startswith("apt-get update && apt-get install")]


class InstallLineTest(unittest.TestCase):

    def setUp(self):
        with open(os.path.join(SOURCE_DIR, ".ci", "run")) as f:
            self.script = f.read()
        with open(os.path.join(SOURCE_DIR, "README.md")) as f:
            self.readme = f.read()

    @NativeOnly
    def test_the_readmes_developers_line_installs_what_ci_installs(self):
        found = InstallLines(Section(self.readme, "Developing"))
        self.assertEqual(len(found), 1, "one install line for developing")
        steps = [step.split() for step in found[0].split("&&")]
        self.assertEqual(steps[0], ["apt-get", "update"])
        self.assertEqual(steps[1][:3], ["apt-get", "install", "-y"])
        self.assertEqual(steps[2][:4], ["apt-get", "install", "-y",
                                        "--no-install-recommends"])
        self.assertEqual(len(steps), 3)
        self.assertEqual(sorted(steps[1][3:]), sorted(ArrayOf(self.script, "PACKAGES")))
        self.assertEqual(sorted(steps[2][4:]),
                         sorted(ArrayOf(self.script, "BRIDGE_PACKAGES")))
        # What the README's other commands and the Makefile need is in it.
        for package in ("git", "cmake", "make", "g++", "python3", "libbenchmark-dev",
                        "clang-14", "wine", "chromium", "apprise"):
            self.assertIn(package, steps[1])

    @NativeOnly
    def test_the_readmes_first_line_installs_the_program_alone(self):
        found = InstallLines(Section(self.readme, "Install"))
        self.assertEqual(found, ["apt-get update && apt-get install -y "
                                 "cmake make g++ libssl-dev"])
        # The developers' line holds what the program needs, and so does CI.
        packages = ArrayOf(self.script, "PACKAGES")
        for package in found[0].split()[6:]:
            self.assertIn(package, packages)
        self.assertEqual(InstallLines(self.readme).count(found[0]), 1)

    @NativeOnly
    def test_scheduled_runs_use_the_lists_folder_and_the_installed_program(self):
        install = Section(self.readme, "Install")
        folder = re.search(r"^    mkdir -p ~/(\S+) && cp examples/clcities.txt "
                           r"examples/clsearch.txt ~/\1/$", install, re.M)
        self.assertTrue(folder, install)
        self.assertNotEqual(folder.group(1), "trawlfeed")  # the sources' folder
        self.assertIn("git clone <the repository's address> trawlfeed ", install)
        scheduled = Section(self.readme, "Scheduled runs")
        self.assertIn("`apt-get install -y cron`", scheduled)
        cron = [line.strip() for line in scheduled.splitlines()
                if line.startswith("    5 * * * * ")]
        self.assertEqual(len(cron), 1, scheduled)
        self.assertTrue(cron[0].startswith(
            '5 * * * * cd "$HOME/%s" && /usr/local/bin/trawlfeed --no-open ' %
            folder.group(1)), cron[0])
        self.assertIn('see $HOME/%s/last-run.txt"' % folder.group(1), cron[0])
        # make install puts the program there (Makefile's PREFIX).
        with open(os.path.join(SOURCE_DIR, "Makefile")) as f:
            self.assertRegex(f.read(), r"(?m)^PREFIX \?= /usr/local$")
        # Task Scheduler: its lists folder, and the program where the zip
        # was unpacked, as Install says.
        windows = [line.strip() for line in scheduled.splitlines()
                   if line.startswith("    schtasks ")]
        self.assertEqual(len(windows), 1, scheduled)
        lists = re.findall(r"^    cd /D (C:\\\S+)$", install, re.M)[-1]
        exe = re.search(r"^    (C:\\\S+\\trawlfeed\.exe)$", install, re.M).group(1)
        self.assertIn("cd /D %s && %s --no-open" % (lists, exe), windows[0])
        self.assertIn("    mkdir %s\n" % lists, install)


if __name__ == "__main__":
    sys.exit(harness.Main(sys.modules[__name__]))
