#!/usr/bin/env python3
"""Loads examples/browser's page in a headless browser and compares what it shows with the
native digest, every line, and its SHA-256 with that of the native lines. The page shows each
line as "name nan-agnostic", the form of the checked-in digest (the sign and payload of a NaN
result are not promised across platforms); the native lines are taken in that form too.

    browser_page.py --browser chromium|firefox --page DIR --reference PROGRAM [--timeout S]

The page is served from DIR by a server of this script's own on 127.0.0.1; opened with
?report=/report, it posts what it shows there. The browser runs with a profile in a
temporary folder and is ended when the page has reported or the time is up. A browser that
is not installed is a skip (VYRA_CONSUMER_SKIPPED, which CTest counts as skipped).
"""

import argparse
import functools
import hashlib
import http.server
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BROWSERS = {
    "chromium": ("chromium", "chromium-browser"),
    "firefox": ("firefox-esr", "firefox"),
}

# A fresh Firefox profile without its first-run pages, updates and reports.
FIREFOX_PREFS = """\
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("extensions.update.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
"""


def browser_command(kind, program, profile, url):
    if kind == "chromium":
        command = [program, "--headless", "--disable-gpu", "--no-first-run",
                   "--no-default-browser-check", "--user-data-dir=" + profile]
        # Chromium's sandbox refuses to start as root; the page is our own, from 127.0.0.1.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        return command + [url]
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        prefs.write(FIREFOX_PREFS)
    return [program, "--headless", "--no-remote", "--profile", profile, url]


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the page's folder; a POST to /report hands its JSON body to the test."""

    def __init__(self, *args, reports, **kwargs):
        self.reports = reports
        super().__init__(*args, **kwargs)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(204)
        self.end_headers()
        if self.path == "/report":
            self.reports.put(body)

    def log_message(self, *args):
        pass


def wait_for_report(reports, browser, timeout):
    """The page's report, or raises when the browser ended or the time is up first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            return reports.get(timeout=1)
        except queue.Empty:
            if browser.poll() is not None:
                raise RuntimeError(f"ended (status {browser.returncode}) before the page reported")
    raise RuntimeError(f"did not report within {timeout} s")


def load_page(kind, page_dir, timeout):
    """What the page reported (a dict), or raises with the reason."""
    names = BROWSERS[kind]
    program = next((p for p in map(shutil.which, names) if p), None)
    if program is None:
        print(f"VYRA_CONSUMER_SKIPPED: none of {', '.join(names)} is installed")
        sys.exit(0)
    reports = queue.Queue()
    handler = functools.partial(Handler, reports=reports, directory=page_dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html?report=/report"
    with tempfile.TemporaryDirectory(prefix=f"vyra-{kind}-") as profile:
        env = dict(os.environ, HOME=profile, MOZ_CRASHREPORTER_DISABLE="1")
        log = open(os.path.join(profile, "browser.log"), "w+")
        browser = subprocess.Popen(browser_command(kind, program, profile, url), env=env,
                                   stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            body = wait_for_report(reports, browser, timeout)
        except RuntimeError as error:
            log.seek(0)
            raise RuntimeError(f"{kind} {error}; its output:\n{log.read()[-4000:]}") from None
        finally:
            # The browser and the processes it started, by the group this script made.
            try:
                os.killpg(browser.pid, signal.SIGTERM)
                browser.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(browser.pid, signal.SIGKILL)
                browser.wait()
            except ProcessLookupError:
                pass
            log.close()
            server.shutdown()
    return json.loads(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=BROWSERS, required=True)
    parser.add_argument("--page", required=True, help="the built page's folder")
    parser.add_argument("--reference", required=True, help="the native digest program")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    native_output = subprocess.run([args.reference], check=True, capture_output=True,
                                   text=True).stdout
    # "name exact nan-agnostic" becomes "name nan-agnostic".
    expected = re.sub(r"^(\S+) \S+ (\S+)$", r"\1 \2", native_output, flags=re.MULTILINE)
    try:
        report = load_page(args.browser, args.page, args.timeout)
    except RuntimeError as error:
        sys.exit(str(error))
    if "error" in report:
        sys.exit(f"the page in {args.browser} failed: {report['error']}")
    shown = report["lines"].splitlines()
    native = expected.splitlines()
    failures = [f"line {i + 1}: native {n!r}, {args.browser} {s!r}"
                for i, (n, s) in enumerate(zip(native, shown)) if n != s]
    if len(shown) != len(native):
        failures.append(f"{len(native)} native lines, {len(shown)} in {args.browser}")
    if report["lines"] != expected:
        failures.append("the texts differ (line ends or a last newline)")
    native_hash = hashlib.sha256(expected.encode()).hexdigest()
    if report["sha256"] != native_hash:
        failures.append(f"SHA-256 shown {report['sha256']}, of the native lines {native_hash}")
    if failures:
        sys.exit(f"{args.browser} shows another digest:\n" + "\n".join(dict.fromkeys(failures)))
    print(f"{args.browser}: the {len(shown)} lines of the native digest, SHA-256 {native_hash}")


if __name__ == "__main__":
    main()
