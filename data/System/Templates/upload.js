// The upload form sends through XMLHttpRequest when it can, to show the
// progress; without script the form posts as it is and the answer is the same page.
function UploadPercent(loaded, total) {
  return total > 0 ? Math.floor(loaded * 100 / total) : 0;
}

function StartUpload(form) {
  if (!window.FormData || !window.XMLHttpRequest) return true;
  var request = new XMLHttpRequest();
  if (!request.upload) return true;
  var bar = form.querySelector(".UploadBar div");
  var status = form.querySelector(".UploadStatus");
  form.className += " Uploading";
  form.querySelector("input[type=submit]").disabled = true;
  request.upload.onprogress = function (e) {
    var percent = UploadPercent(e.loaded, e.total);
    bar.style.width = percent + "%";
    status.textContent = percent + " %";
  };
  request.onload = function () {
    document.open();
    document.write(request.responseText);
    document.close();
  };
  request.onerror = function () {
    status.textContent = "Hochladen abgebrochen.";
    form.querySelector("input[type=submit]").disabled = false;
  };
  request.open("POST", form.getAttribute("action") || location.href);
  request.send(new FormData(form));
  return false;
}
