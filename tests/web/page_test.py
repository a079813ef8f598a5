"""The web page in a real browser, headless: chromium (through chromedriver
and Selenium) or firefox (through its own WebDriver BiDi, with a small client
over a websocket: Debian has no geckodriver).

    page_test.py chromium|firefox PAGE WORK

PAGE is the page as built (its core embedded), WORK a scratch folder. Opened
from file://, the page must show the model table, what a picked image
carries now (an unknown code, an 8-byte image, a 7-byte one), and stamp by
download: the downloaded copy byte for byte, the original untouched. Served
from 127.0.0.1 (a secure context, as the origin-private file system needs),
it must stamp a file there in place. Every wait is for a state of the page
or of the download folder, with a generous deadline; none is a sleep.
"""

import asyncio
import functools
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
    return bytes((i * 7 + 3) % 256 for i in range(size))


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
    until(f"#{element_id} to read {expected!r}",
          lambda: text_of(browser, element_id) == expected)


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
        assert "download" in text_of(browser, "result"), text_of(browser, "result")
        got = downloaded(browser, name, len(image))
        expected = with_code(image, CODES[next(k for k, _ in MODELS if k.lower() == keyword.lower())])
        assert got == expected, f"{name}: the download differs from the stamped image"
        assert original.read_bytes() == image, f"{name}: the original changed"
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


def check_in_place(browser, page):
    """Served from 127.0.0.1: a file of the origin-private storage, in place."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    handler = functools.partial(Quiet, directory=str(page.parent))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        browser.open(f"http://127.0.0.1:{server.server_address[1]}/{urllib.parse.quote(page.name)}")
        until("the page to start", lambda: value(browser, "document.body.dataset.ready") == "true")
        image = with_code(pattern(300), 0xE4)
        value(browser, f"""(async () => {{
            const root = await navigator.storage.getDirectory();
            const handle = await root.getFileHandle('private.img', {{ create: true }});
            const writable = await handle.createWritable();
            await writable.write(new Uint8Array({json.dumps(list(image))}));
            await writable.close();
            await window.mvmodalPick(handle);
            return true;
        }})()""")
        wait_for_text(browser, "current", "private.img: NR4")
        choose(browser, "LR8")
        how = stamp_and_wait(browser)
        dataset = value(browser, "JSON.stringify(document.getElementById('result').dataset)")
        assert how == "in-place", f"{how}: {dataset}"
        wait_for_text(browser, "current", "private.img: LR8")
        after = value(browser, """(async () => {
            const root = await navigator.storage.getDirectory();
            const file = await (await root.getFileHandle('private.img')).getFile();
            return [...new Uint8Array(await file.arrayBuffer())];
        })()""")
        assert bytes(after) == with_code(image, 0xC8), "the file in place is not the stamped image"
        assert "in place" in text_of(browser, "result")
        assert not any(browser.downloads.glob("private.img*")), "it downloaded instead"
        print("ok: a file of the origin-private storage stamped in place")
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
        check_in_place(browser, page)
    finally:
        browser.close()
    print(f"{which}: the page passes")


if __name__ == "__main__":
    main()
