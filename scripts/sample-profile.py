#!/usr/bin/env python3
"""Writes a sample user profile for the window pictures of `./dev snapshots`.

    scripts/sample-profile.py FOLDER

FOLDER gets the two XDG folders the program reads, as a user's would look after a week of use:
    FOLDER/config/sayloft/com.sayloft.app.json   the user defaults: settings and listening history
    FOLDER/data/Sayloft/queue.json               the saved highlights
Run the program with XDG_CONFIG_HOME=FOLDER/config and XDG_DATA_HOME=FOLDER/data.

Dates are relative to now, so "today" in the pictures is the day they were taken. Each page adds
what it needs to its own section below; keep every value one a user could have made.
"""

import base64
import datetime
import json
import os
import sys
import uuid

# Stored dates count seconds from 2001-01-01 00:00:00 UTC.
REFERENCE = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
NOW = datetime.datetime.now(datetime.timezone.utc)


def reference_seconds(moment):
    return (moment - REFERENCE).total_seconds()


def ago(**delta):
    """Reference seconds of a moment before now: ago(hours=2), ago(days=1, minutes=5)."""
    return reference_seconds(NOW - datetime.timedelta(**delta))


def new_id():
    return str(uuid.uuid4()).upper()


def as_bytes(value):
    """A JSON document stored as bytes in the defaults, as the stores keep theirs."""
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return {"$data": base64.b64encode(text.encode("utf-8")).decode("ascii")}


def local_day(days_back):
    return (datetime.datetime.now().date() - datetime.timedelta(days=days_back)).isoformat()


# ---- settings

settings = {
    "setupDone": True,
    "startAtLoginChosen": True,
    "pace": "fast",
    "showPlayerPanel": True,
    "homeChartDays": 7,
}

# ---- listening history: a week of daily words and the recent listens, newest first

daily_words = [1840, 2260, 950, 3120, 0, 1475, 2680]  # today, yesterday, ...
stats = {
    "totalWords": 48210,
    "totalSeconds": 48210 / 212 * 60,
    "dailyWords": {local_day(back): words for back, words in enumerate(daily_words) if words},
}

recent = []
for minutes_back, app, bundle, words, seconds, selection in [
    (12, "Firefox", "firefox-esr", 412, 118.0, True),
    (19, "Firefox", "firefox-esr", 236, 66.0, True),
    (55, "Text Editor", "org.gnome.TextEditor", 980, 270.0, False),
    (140, "Chromium", "chromium", 212, 61.0, True),
    (60 * 24 + 30, "Mousepad", "org.xfce.mousepad", 640, 180.0, False),
    (60 * 24 + 95, "Firefox", "firefox-esr", 1620, 455.0, True),
    (60 * 48 + 10, "FeatherPad", "featherpad", 950, 262.0, False),
]:
    recent.append(
        {
            "id": new_id(),
            "date": ago(minutes=minutes_back),
            "appName": app,
            "bundleID": bundle,
            "words": words,
            "seconds": seconds,
            "wasSelection": selection,
        }
    )

settings["listeningStats"] = as_bytes(stats)
settings["recentListening"] = as_bytes(recent)

# ---- queue: saved highlights, newest first

queue = [
    {
        "id": new_id(),
        "date": ago(minutes=8),
        "appName": "Firefox",
        "bundleID": "firefox-esr",
        "text": "The lighthouse keeper climbed the stairs each evening, counting the steps out loud "
        "so that the silence would not settle in before the lamp was lit.",
        "listened": False,
    },
    {
        "id": new_id(),
        "date": ago(hours=3),
        "appName": "Text Editor",
        "bundleID": "org.gnome.TextEditor",
        "text": "Meeting notes: move the release to Thursday, ask the printer for the second proof, "
        "and send the updated budget to everyone before noon.",
        "listened": False,
    },
    {
        "id": new_id(),
        "date": ago(days=1, hours=2),
        "appName": "Chromium",
        "bundleID": "chromium",
        "text": "Bread dough rises faster in a warm kitchen, but a slow, cool rise gives it more flavour.",
        "listened": True,
    },
]

# A long highlight shows the three-line cut of the queue's rows.
queue.append(
    {
        "id": new_id(),
        "date": ago(days=2, hours=5),
        "appName": "Mousepad",
        "bundleID": "org.xfce.mousepad",
        "text": "Chapter four begins at the harbour. The ferry is late again, the gulls are loud, and "
        "Marta is still deciding whether to tell her brother about the letter she found in the "
        "attic, folded into a book of tide tables that nobody had opened for thirty years. She "
        "reads it twice on the quay before the ferry horn makes up her mind for her.",
        "listened": True,
    }
)

# ---- pronunciation: the user's own fixes, and fixes other listeners shared

settings["pronunciations"] = as_bytes(
    [
        {"id": new_id(), "word": word, "sayAs": say_as}
        for word, say_as in [
            ("Lehigh", "Lee-high"),
            ("Nguyen", "win"),
            ("SQL", "sequel"),
            ("Gdańsk", "Gh-dainsk"),
        ]
    ]
)
settings["sharedPronunciations"] = as_bytes(
    [
        {"id": new_id(), "word": word, "sayAs": say_as}
        for word, say_as in [
            ("Worcestershire", "wuss-ter-sher"),
            ("quinoa", "keen-wah"),
            ("GIF", "jif"),
            ("Reykjavik", "rake-ya-vik"),
            ("niche", "neesh"),
            ("Nietzsche", "nee-cha"),
            ("Zhang", "jahng"),
            ("Yosemite", "yo-sem-it-ee"),
            ("Leicester", "lester"),
            ("Siobhan", "shiv-awn"),
            ("Xavier", "zay-vee-er"),
            ("Houston", "hew-ston"),
        ]
    ]
)


def write(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        json.dump(value, file, ensure_ascii=False, indent=1)
    os.chmod(path, 0o600)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/sample-profile.py FOLDER")
    folder = sys.argv[1]
    write(os.path.join(folder, "config", "sayloft", "com.sayloft.app.json"), settings)
    write(os.path.join(folder, "data", "Sayloft", "queue.json"), queue)


if __name__ == "__main__":
    main()
