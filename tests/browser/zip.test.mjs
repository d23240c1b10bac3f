// The folder archive as a visitor gets it: the listing's "Ordner als ZIP"
// link downloads one archive that Python reads back as the folder.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {withServerAndBrowser} from './lib.mjs';

function fill(root) {
    fs.mkdirSync(path.join(root, 'album', 'tag 2'), {recursive: true});
    fs.writeFileSync(path.join(root, 'album', 'notes.txt'), 'first day');
    fs.writeFileSync(path.join(root, 'album', 'tag 2', 'Grüße.txt'), 'second day');
}

const READ_BACK = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({i.filename: z.read(i).decode() for i in z.infolist()}))
`;

test('zip: the listing link downloads the folder as one archive', async () => {
    await withServerAndBrowser({fill, args: ['ZipDownload=1']}, async ({server, page}) => {
        await page.goto(`${server.base}/album/`);
        const [download] = await Promise.all(
            [page.waitForEvent('download'), page.getByText('Ordner als ZIP').first().click()]);
        assert.equal(download.suggestedFilename(), 'album.zip');
        const saved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'palvex-zip-')), 'a.zip');
        await download.saveAs(saved);
        const entries = JSON.parse(execFileSync('python3', ['-c', READ_BACK, saved]).toString());
        fs.rmSync(path.dirname(saved), {recursive: true, force: true});
        assert.deepEqual(entries, {
            'album/': '',
            'album/notes.txt': 'first day',
            'album/tag 2/': '',
            'album/tag 2/Grüße.txt': 'second day',
        });
    });
});
