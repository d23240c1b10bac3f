// The upload form of a listing in a real browser: files chosen and sent
// with the progress bar, the page that names them, the link back, and
// screenshots at desktop and phone width.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {SHOT_DIR, withServerAndBrowser} from './lib.mjs';

const SHOT = path.join(SHOT_DIR, 'browser-upload.png');
const NARROW_SHOT = path.join(SHOT_DIR, 'browser-upload-narrow.png');
const DONE_SHOT = path.join(SHOT_DIR, 'browser-upload-done.png');
const PROGRESS_SHOT = path.join(SHOT_DIR, 'browser-upload-progress.png');

let webRoot = '';

function fill(root) {
    webRoot = root;
    fs.mkdirSync(path.join(root, 'inbox'));
    fs.writeFileSync(path.join(root, 'inbox', 'already.txt'), 'x'.repeat(3000));
}

test('files sent through the form land in the folder', async () => {
    await withServerAndBrowser(
        {fill, args: ['UploadDir=inbox:*']}, async ({server, page}) => {
            await page.setViewportSize({width: 1000, height: 700});
            await page.goto(`${server.base}/inbox/`);
            const form = page.locator('form.UploadForm');
            await form.waitFor();
            await page.screenshot({path: SHOT, fullPage: true});
            await page.setViewportSize({width: 390, height: 800});  // a phone
            await page.screenshot({path: NARROW_SHOT, fullPage: true});
            await page.setViewportSize({width: 1000, height: 700});
            // The bar as upload.js shows it halfway (a loopback upload is over too soon to catch).
            await page.evaluate(() => {
                const form = document.querySelector('form.UploadForm');
                form.className += ' Uploading';
                form.querySelector('.UploadBar div').style.width = '40%';
                form.querySelector('.UploadStatus').textContent = '40 %';
            });
            await page.locator('form.UploadForm').screenshot({path: PROGRESS_SHOT});
            await page.reload();
            await page.setInputFiles('input[type=file]', [
                {name: 'photo.jpg', mimeType: 'image/jpeg', buffer: Buffer.alloc(2 << 20, 7)},
                {name: '../notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes')},
            ]);
            await page.click('input[type=submit]');
            await page.waitForSelector('text=Gespeichert:');
            const names = await page.$$eval('li', (items) => items.map((li) => li.textContent));
            assert.deepEqual(names, ['photo.jpg', 'notes.txt']);
            await page.screenshot({path: DONE_SHOT});
            const inbox = fs.readdirSync(path.join(webRoot, 'inbox'));
            assert.ok(inbox.includes('photo.jpg') && inbox.includes('notes.txt'), inbox.join(' '));
            await page.click('text=zurück zum Ordner');
            await page.waitForSelector('text=photo.jpg');
        });
});
