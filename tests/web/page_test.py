"""The web page in a real browser, headless: chromium (through chromedriver
and Selenium) or firefox (through its own WebDriver BiDi, with a small client
over a websocket: Debian has no geckodriver).

    page_test.py chromium|firefox PAGE WORK

PAGE is the page as built (its core embedded), WORK a scratch folder. Opened
from file://, the page must show its version and the model table, what a
picked image carries now (unknown codes, the high bit's among them, an
8-byte image, a 7-byte one), and stamp by download: the downloaded copy byte
for byte, the original untouched, a long name shortened; a file changed
after its pick gets no copy. Served from 127.0.0.1 (a secure context, as
the origin-private file system needs), it must stamp a file there in place,
where the size at the write puts the field; through a handle like the
picker's, write the copy in chunks with its progress, and refuse a file
changed after its pick; and keep the file and model of the press while a
pick and a model switch come during the stamp. Every wait is for a state of
the page or of the download folder, with a generous deadline; none is a
sleep, and no race is left to the machine's speed.
"""

import asyncio
import functools
import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

MODELS = [("MarloVane", 0xB8), ("KR4", 0xA4), ("KR8", 0xA8), ("LR8", 0xC8),
          ("MR4", 0xD4), ("MR8", 0xD8), ("NR4", 0xE4), ("NR8", 0xE8)]
CODES = dict(MODELS)
DEADLINE = 60.0


def pattern(size):
    # (i * 7 + 3) % 256 repeats every 256 bytes: a block, repeated.
    block = bytes((i * 7 + 3) % 256 for i in range(256))
    return (block * (size // 256 + 1))[:size]


def with_code(image, code):
    field = len(image) - 8
    return image[:field] + code.to_bytes(4, "little") + image[field + 4:]


def until(what, check, deadline=DEADLINE):
    """Polls check() until it gives something true; fails after deadline."""
    give_up = time.monotonic() + deadline
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > give_up:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Chromium:
    name = "chromium"

    def __init__(self, work):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.downloads = work / "downloads"
        self.downloads.mkdir()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", f"--user-data-dir={work / 'profile'}",
                         "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": str(self.downloads),
            "download.prompt_for_download": False,
        })
        # The driver Debian installs: Selenium must look for no other.
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": str(self.downloads)})

    def open(self, url):
        self.driver.get(url)

    def evaluate(self, expression):
        """The value of an expression (awaited if a promise), as JSON gives it."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"Promise.resolve().then(async () => ({expression}))"
            ".then((v) => done(JSON.stringify({ok: v})), (e) => done(JSON.stringify({error: String(e)})));")

    def pick_file(self, path):
        self.driver.find_element("id", "image").send_keys(str(path))

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def close(self):
        self.driver.quit()


class Firefox:
    """Firefox's WebDriver BiDi, over a websocket of the python3-websockets
    package: the commands the tests need, one at a time."""
    name = "firefox"

    def __init__(self, work):
        import websockets
        self.downloads = work / "downloads"
        self.downloads.mkdir()
        profile = work / "profile"
        profile.mkdir()
        prefs = {
            "browser.download.folderList": 2,
            "browser.download.dir": str(self.downloads),
            "browser.download.useDownloadDir": True,
            "browser.download.always_ask_before_handling_new_types": False,
            "browser.download.start_downloads_in_tmp_dir": False,
            "browser.download.alwaysOpenPanel": False,
            "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True,
            "network.captive-portal-service.enabled": False,
            "network.connectivity-service.enabled": False,
            "browser.safebrowsing.malware.enabled": False,
            "browser.safebrowsing.phishing.enabled": False,
            "browser.safebrowsing.downloads.enabled": False,
        }
        (profile / "user.js").write_text(
            "".join(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in prefs.items()))
        env = dict(os.environ, MOZ_HEADLESS="1")
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--profile", str(profile),
             "--remote-debugging-port", "0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        address = None
        give_up = time.monotonic() + DEADLINE
        for line in self.process.stderr:
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", line)
            if found:
                address = found.group(1)
                break
            if time.monotonic() > give_up:
                break
        if not address:
            raise AssertionError("firefox gave no WebDriver BiDi address")
        # Keep reading its standard error, or a full pipe would stop it.
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)

        async def connect():
            return await websockets.connect(address.rstrip("/") + "/session", max_size=None)
        self.socket = self.loop.run_until_complete(connect())
        self.next_id = 0
        self.send("session.new", {"capabilities": {}})
        self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]

    def send(self, method, params):
        self.next_id += 1
        command_id = self.next_id

        async def exchange():
            await self.socket.send(json.dumps({"id": command_id, "method": method, "params": params}))
            while True:
                message = json.loads(await asyncio.wait_for(self.socket.recv(), DEADLINE))
                if message.get("id") == command_id:
                    return message

        message = self.loop.run_until_complete(exchange())
        if message.get("type") == "error" or "error" in message and message.get("type") != "success":
            raise AssertionError(f"{method}: {message.get('error')}: {message.get('message')}")
        return message["result"]

    def open(self, url):
        self.send("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def evaluate(self, expression):
        result = self.send("script.evaluate", {
            "expression": f"(async () => JSON.stringify({{ok: await ({expression})}}))()"
                          ".catch((e) => JSON.stringify({error: String(e)}))",
            "target": {"context": self.context}, "awaitPromise": True})
        if result["type"] != "success":
            raise AssertionError(f"{expression}: {result}")
        return result["result"]["value"]

    def element(self, element_id):
        result = self.send("script.evaluate", {
            "expression": f"document.getElementById({json.dumps(element_id)})",
            "target": {"context": self.context}, "awaitPromise": False,
            "resultOwnership": "root"})
        return {"sharedId": result["result"]["sharedId"]}

    def pick_file(self, path):
        self.send("input.setFiles", {"context": self.context, "element": self.element("image"),
                                     "files": [str(path)]})

    def click(self, element_id):
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [
                {"type": "pointerMove", "x": 0, "y": 0,
                 "origin": {"type": "element", "element": self.element(element_id)}},
                {"type": "pointerDown", "button": 0},
                {"type": "pointerUp", "button": 0}]}]})

    def close(self):
        try:
            self.send("session.end", {})
        except Exception:
            pass
        self.loop.run_until_complete(self.socket.close())
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def value(browser, expression):
    got = json.loads(browser.evaluate(expression))
    if "error" in got:
        raise AssertionError(f"{expression}: {got['error']}")
    return got.get("ok")


def text_of(browser, element_id):
    return value(browser, f"document.getElementById({json.dumps(element_id)}).textContent")


def wait_for_text(browser, element_id, expected):
    seen = []

    def reads():
        seen[:] = [text_of(browser, element_id)]
        return seen[0] == expected
    try:
        until(f"#{element_id} to read {expected!r}", reads)
    except AssertionError as error:
        raise AssertionError(f"{error}; it reads {seen[0]!r}") from None


def choose(browser, keyword):
    value(browser, f"(() => {{ const s = document.getElementById('model'); s.value = "
                   f"{json.dumps(keyword)}; s.dispatchEvent(new Event('change')); "
                   f"return s.value; }})()")


def stamp_and_wait(browser):
    value(browser, "delete document.getElementById('result').dataset.how")
    browser.click("stamp")
    return until("the page to say how it stamped",
                 lambda: value(browser, "document.getElementById('result').dataset.how || ''"))


def downloaded(browser, name, size):
    """The downloaded file, once the browser has finished writing it."""
    target = browser.downloads / name

    def finished():
        partial = [p for p in browser.downloads.iterdir()
                   if p.suffix in (".crdownload", ".part") or p.name.startswith(".")]
        return not partial and target.exists() and target.stat().st_size == size
    until(f"the download of {name}", finished)
    return target.read_bytes()


def built_version(page):
    """The release the tools of this build name in their usage texts."""
    header = page.parent.parent / "wasm" / "generated" / "cli" / "version.h"
    found = re.search(r'#define MVMODAL_VERSION "([^"]+)"', header.read_text())
    assert found, f"{header} names no version"
    return found.group(1)


def check_version(browser, page):
    version = built_version(page)
    shown = value(browser, "(document.getElementById('version') || {}).textContent || null")
    assert shown == f"version {version}", f"the page shows {shown!r} for {version}"
    print(f"ok: the page shows version {version}, as the tools do")


def check_file_page(browser, page, work):
    """From file://: the model table, what each image carries, the download."""
    browser.open(page.as_uri())
    until("the page to start", lambda: value(browser, "document.body.dataset.ready") == "true")
    options = value(browser, "[...document.getElementById('model').options].map((o) => o.value)")
    assert options == [k for k, _ in MODELS], options
    assert value(browser, "!!document.getElementById('current') && "
                          "!!document.getElementById('stamp')") is True

    images = work / "images"
    images.mkdir()
    cases = [
        # name, bytes, what the page must show, the model to stamp
        # The high bit set: in hex as MVSHOW prints it, never a negative.
        ("all ones.bin", with_code(pattern(64), 0xFFFFFFFF), "all ones.bin: unknown code 0xFFFFFFFF", "KR4"),
        ("high bit.bin", with_code(pattern(64), 0x80000000), "high bit.bin: unknown code 0x80000000", "LR8"),
        ("unknown.bin", with_code(pattern(100), 0xA9), "unknown.bin: unknown code 0x000000A9", "nr8"),
        ("eight.bin", with_code(bytes(8), 0xA8), "eight.bin: KR8", "MR4"),
        ("big code.bin", with_code(pattern(4096 + 6), 0x12345678),
         "big code.bin: unknown code 0x12345678", "MarloVane"),
    ]
    for name, image, shown, keyword in cases:
        original = images / name
        original.write_bytes(image)
        browser.pick_file(original)
        wait_for_text(browser, "current", shown)
        assert value(browser, "document.getElementById('stamp').disabled") is False
        choose(browser, next(k for k, _ in MODELS if k.lower() == keyword.lower()))
        how = stamp_and_wait(browser)
        assert how == "download", f"{name}: {how}"
        got = downloaded(browser, name, len(image))
        expected = with_code(image, CODES[next(k for k, _ in MODELS if k.lower() == keyword.lower())])
        assert got == expected, f"{name}: the download differs from the stamped image"
        assert original.read_bytes() == image, f"{name}: the original changed"
        said = text_of(browser, "result")
        # It made a copy: not "Stamped", which is for the file itself.
        assert "offered as a download" in said and "Stamped" not in said, said
        print(f"ok: {name} shown as {shown!r}, stamped {keyword} into a download")

    # Dropped on the page rather than picked: the same reading of its field.
    value(browser, """(() => {
        const image = new Uint8Array(20);
        image.set([0xD8, 0, 0, 0], 12);
        const data = new DataTransfer();
        data.items.add(new File([image], 'dropped.img'));
        document.getElementById('drop').dispatchEvent(
            new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
        return true;
    })()""")
    wait_for_text(browser, "current", "dropped.img: MR8")
    print("ok: a dropped image is shown as it carries MR8")

    seven = images / "seven.bin"
    seven.write_bytes(pattern(7))
    browser.pick_file(seven)
    wait_for_text(browser, "current", "Error image file seven.bin is shorter than 8 bytes")
    assert value(browser, "document.getElementById('stamp').disabled") is True
    assert seven.read_bytes() == pattern(7)
    print("ok: a 7-byte image is refused and left alone")

    # All it ever loaded is itself: no script, module or style from anywhere.
    assert value(browser, "performance.getEntriesByType('resource').length") == 0
    print("ok: the page loaded nothing beyond itself")


def no_download(browser, name):
    """Nothing arrived, nor is arriving, under the name or a name like it."""
    stem = Path(name).stem
    got = [p.name for p in browser.downloads.iterdir() if p.name.startswith(stem[:20])]
    assert not got, f"downloaded {got}"


def changes():
    """What a file may go through between its pick and Stamp: the name, what
    to do to the file, and whether Firefox can tell (a File there reads the
    file as it is now, up to the size it had: a file appended to, or
    touched, reads the same)."""
    def rewrite(path):
        path.write_bytes(with_code(pattern(100)[::-1], 0xB8))

    def truncate(path):
        os.truncate(path, 60)

    def append(path):
        with open(path, "ab") as f:
            f.write(pattern(50))

    def touch(path):
        os.utime(path, (1_000_000_000, 1_000_000_000))

    def delete(path):
        path.unlink()
    return [("rewritten", rewrite, True), ("truncated", truncate, True),
            ("appended", append, False), ("touched", touch, False), ("deleted", delete, True)]


def check_changed_after_pick(browser, work):
    """A file that changes between its pick and Stamp gets no copy: the page
    says it changed (or is gone), writes nothing and offers nothing."""
    images = work / "changed"
    images.mkdir()
    for kind, change, firefox_sees in changes():
        if browser.name == "firefox" and not firefox_sees:
            # Firefox hides it (the web README and the manual page's BUGS).
            continue
        path = images / f"{kind}.bin"
        image = with_code(pattern(100), 0xA4)
        path.write_bytes(image)
        browser.pick_file(path)
        wait_for_text(browser, "current", f"{kind}.bin: KR4")
        change(path)
        after = path.read_bytes() if path.exists() else None
        choose(browser, "NR8")
        how = stamp_and_wait(browser)
        said = text_of(browser, "result")
        assert how in ("refused", "failed"), f"{kind}: {how}: {said}"
        assert said.startswith(f"Error image file {kind}.bin "), f"{kind}: {said}"
        assert ("has changed since it was picked" in said or "is gone" in said), f"{kind}: {said}"
        no_download(browser, path.name)
        assert (path.read_bytes() if path.exists() else None) == after, f"{kind}: the file changed"
        print(f"ok: an image {kind} after its pick: {said!r}")


def saveable(name, room=240):
    """The name cut to room bytes of UTF-8 at a character, its extension kept."""
    stem, dot, extension = name.rpartition(".")
    extension = "." + extension if stem and dot else ""
    stem = name[:len(name) - len(extension)]
    while len((stem + extension).encode()) > room:
        stem = stem[:-1]
    return stem + extension


def check_long_names(browser, work):
    """Names of up to 255 bytes, which Linux keeps, are offered shortened
    enough for the browser to save (Chromium fails from 245 bytes on)."""
    images = work / "long"
    images.mkdir()
    for name in ["a" * 241 + ".bin", "b" * 246 + ".bin", "\u00fc" * 123 + ".jpeg",
                 "c" * 245 + ".tar.gz"]:
        assert 245 <= len(name.encode()) <= 255, len(name.encode())
        path = images / name
        image = with_code(pattern(40), 0xE8)
        path.write_bytes(image)
        browser.pick_file(path)
        wait_for_text(browser, "current", f"{name}: NR8")
        choose(browser, "KR8")
        how = stamp_and_wait(browser)
        said = text_of(browser, "result")
        assert how == "download", f"{how}: {said}"
        short = saveable(name)
        assert short != name and short.endswith(Path(name).suffix), short
        got = downloaded(browser, short, len(image))
        assert got == with_code(image, 0xA8), f"{len(name.encode())} bytes: the download differs"
        assert f"offered as a download named {short};" in said, said
        assert path.read_bytes() == image
        (browser.downloads / short).unlink()
        print(f"ok: a name of {len(name.encode())} bytes offered as {len(short.encode())} bytes, "
              f"ending {short[-8:]!r}")


# What the in-place checks do inside the page: files of the origin-private
# storage written, read back and changed, and a handle that stands for one
# the browser's picker gives (headless, no picker can be driven): it reaches
# a file of that storage, and the browser writes through it into a copy that
# it puts over the file at close, as it does for a picked file.
KIT = """(() => {
    const root = () => navigator.storage.getDirectory();
    window.kit = {
        handles: {},
        async put(name, bytes) {
            const handle = await (await root()).getFileHandle(name, { create: true });
            const writable = await handle.createWritable();
            await writable.write(bytes);
            await writable.close();
            return (kit.handles[name] = handle);
        },
        // The tests' pattern, (i * 7 + 3) % 256, with code in its field.
        patterned(size, code) {
            const bytes = new Uint8Array(size);
            for (let i = 0; i < size; ++i) {
                bytes[i] = (i * 7 + 3) % 256;
            }
            new DataView(bytes.buffer).setUint32(size - 8, code, true);
            return bytes;
        },
        async bytes(name) {
            const file = await (await (await root()).getFileHandle(name)).getFile();
            return [...new Uint8Array(await file.arrayBuffer())];
        },
        async digest(name) {
            const file = await (await (await root()).getFileHandle(name)).getFile();
            const sum = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
            return [...new Uint8Array(sum)].map((b) => b.toString(16).padStart(2, '0')).join('');
        },
        async remove(name) {
            await (await root()).removeEntry(name);
            return true;
        },
        picker(name) {
            const real = kit.handles[name];
            return { kind: 'file', name: real.name, getFile: () => real.getFile(),
                createWritable: (options) => real.createWritable(options) };
        },
        // Every value the progress bar takes, in order.
        watchProgress() {
            const bar = document.getElementById('progress');
            kit.values = [];
            kit.observer = new MutationObserver((records) => {
                for (const record of records) {
                    kit.values.push(record.oldValue);
                }
            });
            kit.observer.observe(bar, { attributes: true, attributeFilter: ['value'],
                attributeOldValue: true });
            return true;
        },
        progressSeen() {
            kit.observer.takeRecords().forEach((record) => kit.values.push(record.oldValue));
            kit.observer.disconnect();
            // Each record holds the value before it: the first, what the
            // bar held before the watch.
            return [...kit.values.slice(1), document.getElementById('progress').getAttribute('value')]
                .map(Number);
        },
    };
    return true;
})()"""


def put(browser, name, image):
    value(browser, f"kit.put({json.dumps(name)}, new Uint8Array({json.dumps(list(image))}))"
                   ".then(() => true)")


def private_bytes(browser, name):
    return bytes(value(browser, f"kit.bytes({json.dumps(name)})"))


def pick_private(browser, name, through_picker=False):
    handle = f"kit.picker({json.dumps(name)})" if through_picker else f"kit.handles[{json.dumps(name)}]"
    value(browser, f"window.mvmodalPick({handle}).then(() => true)")


def check_private_in_place(browser):
    """A file of the origin-private storage, stamped in place by the page's
    worker."""
    image = with_code(pattern(300), 0xE4)
    put(browser, "private.img", image)
    pick_private(browser, "private.img")
    wait_for_text(browser, "current", "private.img: NR4")
    choose(browser, "LR8")
    how = stamp_and_wait(browser)
    said = text_of(browser, "result")
    assert how == "in-place", f"{how}: {said}"
    assert private_bytes(browser, "private.img") == with_code(image, 0xC8), \
        "the file in place is not the stamped image"
    wait_for_text(browser, "current", "private.img: LR8")
    assert said.startswith("Stamped LR8 (0x000000C8) into private.img in place, at byte 292 "
                           "of its 300"), said
    print("ok: a file of the origin-private storage stamped in place")


def check_private_changed(browser):
    """A file of the origin-private storage rewritten between its pick and
    Stamp: the field is where the size at the write puts it, the file never
    extended; one deleted is an error, and no copy."""
    for kind, size in [("grown", 400), ("shrunk", 200)]:
        name = f"{kind}.img"
        put(browser, name, with_code(pattern(300), 0xE4))
        pick_private(browser, name)
        wait_for_text(browser, "current", f"{name}: NR4")
        now = with_code(pattern(size)[::-1], 0xD8)
        put(browser, name, now)
        choose(browser, "KR8")
        how = stamp_and_wait(browser)
        said = text_of(browser, "result")
        assert how == "in-place", f"{kind}: {how}: {said}"
        got = private_bytes(browser, name)
        assert got == with_code(now, 0xA8), \
            f"{kind}: {len(got)} bytes, the code at {got.find(bytes([0xA8, 0, 0, 0]))}"
        assert f"at byte {size - 8} of its {size}," in said, said
        wait_for_text(browser, "current", f"{name}: KR8")
        print(f"ok: a file {kind} to {size} bytes after its pick stamped at byte {size - 8}")

    put(browser, "gone.img", with_code(pattern(300), 0xE4))
    pick_private(browser, "gone.img")
    wait_for_text(browser, "current", "gone.img: NR4")
    value(browser, "kit.remove('gone.img')")
    how = stamp_and_wait(browser)
    said = text_of(browser, "result")
    assert how == "failed" and said == "Error image file gone.img is gone: nothing written", \
        f"{how}: {said}"
    no_download(browser, "gone.img")
    assert value(browser, "kit.bytes('gone.img').then(() => 'there', (e) => e.name)") == \
        "NotFoundError", "the file came back"
    print("ok: a file deleted after its pick is an error, and no copy")


def check_picker_progress(browser):
    """Through a handle like the picker's: the copy the browser puts over the
    file is written by the page in chunks, its size said first and its
    progress shown."""
    chunk = 4 * 1048576
    # Three chunks, the last of 6 bytes, the field across the first boundary
    # of two.
    size = 2 * chunk + 6
    value(browser, f"kit.put('large.img', kit.patterned({size}, 0xA4)).then(() => true)")
    pick_private(browser, "large.img", through_picker=True)
    wait_for_text(browser, "current", "large.img: KR4")
    plan = value(browser, "(() => { const p = document.getElementById('plan'); "
                          "return p.hidden ? null : p.textContent; })()")
    assert plan and f"all its {size} bytes (8.0 MiB)" in plan, plan
    choose(browser, "MR8")
    value(browser, "kit.watchProgress()")
    how = stamp_and_wait(browser)
    said = text_of(browser, "result")
    assert how == "in-place", f"{how}: {said}"
    seen = value(browser, "kit.progressSeen()")
    assert seen == [0, chunk, 2 * chunk, size], f"the progress went {seen}"
    assert value(browser, "document.getElementById('progress').hidden") is True
    expected = hashlib.sha256(with_code(pattern(size), 0xD8)).hexdigest()
    assert value(browser, "kit.digest('large.img')") == expected, "the copy is not the stamped image"
    assert said.startswith(f"Stamped MR8 (0x000000D8) into large.img in place, at byte {size - 8} "
                           f"of its {size}:"), said
    wait_for_text(browser, "current", "large.img: MR8")
    print(f"ok: through the picker, {size} bytes written in chunks, the progress at {seen}")


def check_picker_changed(browser):
    """Through a handle like the picker's, a file that is no longer the one
    shown is refused, one that is gone is an error: nothing written, no
    copy offered."""
    for kind, now in [("rewritten", with_code(pattern(300)[::-1], 0xB8)),
                      ("grown", with_code(pattern(400), 0xE4)),
                      ("deleted", None)]:
        name = f"picked-{kind}.img"
        put(browser, name, with_code(pattern(300), 0xE4))
        pick_private(browser, name, through_picker=True)
        wait_for_text(browser, "current", f"{name}: NR4")
        if now is None:
            value(browser, f"kit.remove({json.dumps(name)})")
        else:
            put(browser, name, now)
        choose(browser, "KR8")
        how = stamp_and_wait(browser)
        said = text_of(browser, "result")
        if now is None:
            assert how == "failed" and said == f"Error image file {name} is gone: nothing written", \
                f"{how}: {said}"
        else:
            assert how == "refused" and said.startswith(
                f"Error image file {name} has changed since it was picked: nothing written"), \
                f"{kind}: {how}: {said}"
            assert private_bytes(browser, name) == now, f"{kind}: written all the same"
        no_download(browser, name)
        print(f"ok: through the picker, a file {kind} after its pick: {said!r}")


def check_races(browser):
    """The model switched and another file picked while a stamp runs: the
    stamp keeps the file and model of its press, the pick waits for it."""
    first, second = with_code(pattern(300), 0xE4), with_code(pattern(200), 0xA4)
    put(browser, "first.img", first)
    put(browser, "second.img", second)
    pick_private(browser, "first.img")
    wait_for_text(browser, "current", "first.img: NR4")
    choose(browser, "KR8")
    value(browser, "delete document.getElementById('result').dataset.how")
    # All in one go, before the stamp can have ended: it has written nothing
    # yet when the click returns.
    value(browser, """(() => {
        document.getElementById('stamp').click();
        const select = document.getElementById('model');
        select.value = 'MR4';
        select.dispatchEvent(new Event('change'));
        window.mvmodalPick(kit.handles['second.img']);
        return true;
    })()""")
    how = until("the page to say how it stamped",
                lambda: value(browser, "document.getElementById('result').dataset.how || ''"))
    said = text_of(browser, "result")
    assert how == "in-place" and said.startswith("Stamped KR8 (0x000000A8) into first.img in place"), \
        f"{how}: {said}"
    assert private_bytes(browser, "first.img") == with_code(first, 0xA8)
    assert private_bytes(browser, "second.img") == second, "the pick made meanwhile was stamped"
    wait_for_text(browser, "current", "second.img: KR4")
    assert text_of(browser, "result") == said, "the stamp's result went with the pick"
    how = stamp_and_wait(browser)
    said = text_of(browser, "result")
    assert how == "in-place" and said.startswith("Stamped MR4 (0x000000D4) into second.img"), said
    assert private_bytes(browser, "second.img") == with_code(second, 0xD4)
    assert private_bytes(browser, "first.img") == with_code(first, 0xA8)
    print("ok: a model switched and a file picked during a stamp change neither it nor its result")


def check_in_place(browser, page):
    """Served from 127.0.0.1 (a secure context): files of the origin-private
    storage."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    handler = functools.partial(Quiet, directory=str(page.parent))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        browser.open(f"http://127.0.0.1:{server.server_address[1]}/{urllib.parse.quote(page.name)}")
        until("the page to start", lambda: value(browser, "document.body.dataset.ready") == "true")
        value(browser, KIT)
        check_private_in_place(browser)
        check_private_changed(browser)
        check_picker_progress(browser)
        check_picker_changed(browser)
        check_races(browser)
        assert not any(browser.downloads.glob("*.img")), "it downloaded instead"
    finally:
        server.shutdown()


def main():
    which, page, work = sys.argv[1], Path(sys.argv[2]).resolve(), Path(sys.argv[3]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # The browsers keep what they keep under a HOME of the test's own.
    home = work / "home"
    home.mkdir()
    os.environ.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                      XDG_CACHE_HOME=str(home / ".cache"))
    browser = (Chromium if which == "chromium" else Firefox)(work)
    try:
        check_file_page(browser, page, work)
        check_version(browser, page)
        check_changed_after_pick(browser, work)
        check_long_names(browser, work)
        check_in_place(browser, page)
    finally:
        browser.close()
    print(f"{which}: the page passes")


if __name__ == "__main__":
    main()
