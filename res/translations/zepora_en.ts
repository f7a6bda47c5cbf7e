<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Zepora</name>
    <message>
        <source>转换中... %1%  第 %2/%3 个文件  剩余 %4  速度 %5</source>
        <translation>Converting... %1%  file %2/%3  left %4  speed %5</translation>
    </message>
    <message>
        <source>转换完成：%1 个成功</source>
        <translation>Conversion complete: %1 converted</translation>
    </message>
    <message>
        <source>转换完成：%1 个成功，%2 个失败</source>
        <translation>Conversion complete: %1 converted, %2 failed</translation>
    </message>
    <message>
        <source>已经停止：%1 个成功</source>
        <translation>Stopped: %1 converted</translation>
    </message>
    <message>
        <source>已经停止：%1 个成功，%2 个失败</source>
        <translation>Stopped: %1 converted, %2 failed</translation>
    </message>
    <message>
        <source>请先添加需要转换的文件。</source>
        <translation>Add the files to convert first.</translation>
    </message>
    <message>
        <source>源文件没有视频画面</source>
        <translation>The source has no picture</translation>
    </message>
    <message>
        <source>开始转换</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>【提示】转换时请勿添加新的文件或执行相关的设置操作</source>
        <translation>[Note] Please do not add files or change settings while converting</translation>
    </message>
    <message>
        <source>已经暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>正在继续转换...</source>
        <translation>Resuming...</translation>
    </message>
    <message>
        <source>列表中的文件都已按当前设置转换过</source>
        <translation>Every file in the list has been converted with these settings already</translation>
    </message>
    <message>
        <source>导出视频流</source>
        <translation>Exporting streams</translation>
    </message>
    <message>
        <source>转换工具无法启动</source>
        <translation>The converter could not be started</translation>
    </message>
    <message>
        <source>转换工具崩溃</source>
        <translation>The converter crashed</translation>
    </message>
    <message>
        <source>转换工具长时间没有响应</source>
        <translation>The converter stopped responding</translation>
    </message>
    <message>
        <source>转换工具出错</source>
        <translation>The converter failed</translation>
    </message>
    <message>
        <source>转换工具没有写出文件</source>
        <translation>The converter wrote no file</translation>
    </message>
    <message>
        <source>源文件已损坏或不完整</source>
        <translation>The source is damaged or incomplete</translation>
    </message>
    <message>
        <source>源文件已不存在</source>
        <translation>The source no longer exists</translation>
    </message>
    <message>
        <source>无法解码源文件的画面</source>
        <translation>The source&apos;s picture could not be decoded</translation>
    </message>
    <message>
        <source>磁盘空间已满</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>无法创建输出文件夹</source>
        <translation>The output folder could not be created</translation>
    </message>
    <message>
        <source>无法创建输出文件</source>
        <translation>The output file could not be created</translation>
    </message>
    <message>
        <source>无法读取输出文件</source>
        <translation>The output file could not be read</translation>
    </message>
    <message>
        <source>输出文件没有视频画面</source>
        <translation>The output has no picture</translation>
    </message>
    <message>
        <source>输出文件的画面无法解码</source>
        <translation>The output&apos;s picture does not decode</translation>
    </message>
    <message>
        <source>输出文件没有声音</source>
        <translation>The output has no sound</translation>
    </message>
    <message>
        <source>输出文件的声音无法解码</source>
        <translation>The output&apos;s sound does not decode</translation>
    </message>
    <message>
        <source>输出文件比源文件短，源文件可能已损坏或不完整</source>
        <translation>The output is shorter than the source; the source may be damaged or incomplete</translation>
    </message>
    <message>
        <source>输出文件的画面比声音短</source>
        <translation>The output&apos;s picture is shorter than its sound</translation>
    </message>
    <message>
        <source>MPEG视频 (*.MPG)</source>
        <translation>MPEG video (*.MPG)</translation>
    </message>
    <message>
        <source>AVI视频 (*.AVI)</source>
        <translation>AVI video (*.AVI)</translation>
    </message>
    <message>
        <source>RM视频 (*.RM)</source>
        <translation>RM video (*.RM)</translation>
    </message>
    <message>
        <source>手机视频 (*.3GP)</source>
        <translation>Phone video (*.3GP)</translation>
    </message>
    <message>
        <source>手机视频 (*.MP4)</source>
        <translation>Phone video (*.MP4)</translation>
    </message>
    <message>
        <source>Flash视频 (*.FLV)</source>
        <translation>Flash video (*.FLV)</translation>
    </message>
    <message>
        <source>Sony PSP视频 (*.MP4)</source>
        <translation>Sony PSP video (*.MP4)</translation>
    </message>
    <message>
        <source>Sony PS3视频 (*.MP4)</source>
        <translation>Sony PS3 video (*.MP4)</translation>
    </message>
    <message>
        <source>【提示】分辨率应为“宽x高”，宽和高都是 16 到 4096 之间的偶数</source>
        <translation>[Note] The frame size must be &quot;WIDTHxHEIGHT&quot;, each an even number from 16 to 4096</translation>
    </message>
    <message>
        <source>【提示】采样率应为 16 到 20000 之间的整数 (kbit/s)</source>
        <translation>[Note] The bitrate must be a whole number from 16 to 20000 (kbit/s)</translation>
    </message>
    <message>
        <source>【提示】帧率应为 1 到 120 之间的数</source>
        <translation>[Note] The frame rate must be a number from 1 to 120</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>已添加 %1 个文件，%2 个无法添加</source>
        <translation>%1 files added, %2 could not be added</translation>
    </message>
    <message>
        <source>转换中 %1%</source>
        <translation>%1% done</translation>
    </message>
    <message>
        <source>【提示】正在添加视频文件</source>
        <translation>[Note] Adding video files</translation>
    </message>
    <message>
        <source>【提示】该文件已经添加，请勿重复添加</source>
        <translation>[Note] This file is in the list already</translation>
    </message>
    <message>
        <source>【提示】该视频文件无效，无法添加</source>
        <translation>[Note] This is not a video file that can be added</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>待转换</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>转换中...</source>
        <translation>Converting...</translation>
    </message>
    <message>
        <source>转换完成</source>
        <translation>Converted</translation>
    </message>
    <message>
        <source>转换失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已经停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>文件已不存在</source>
        <translation>File missing</translation>
    </message>
    <message>
        <source>手机 · MP4 · 3GP · PSP · iPhone 视频转换</source>
        <translation>Video for phones · MP4 · 3GP · PSP · iPhone</translation>
    </message>
    <message>
        <source>拖拽添加 · 一键转换 · 批量处理</source>
        <translation>Drag and drop · One click · Whole lists</translation>
    </message>
    <message>
        <source>转换后文件保存路径</source>
        <translation>Save converted files in</translation>
    </message>
    <message>
        <source>重新选择</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>该分区剩余空间</source>
        <translation>Free space here</translation>
    </message>
    <message>
        <source>转换后文件命名方式</source>
        <translation>Name converted files by</translation>
    </message>
    <message>
        <source>当前时间日期</source>
        <translation>Time of day</translation>
    </message>
    <message>
        <source>原始文件名</source>
        <translation>Source name</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>当所有视频转换完成后自动关闭当前计算机 (自动关机时有30秒倒计时提醒功能，防止错误关机) </source>
        <translation>Shut the computer down when every video is converted (with a 30 s countdown to cancel it)</translation>
    </message>
    <message>
        <source>针对多核处理器或多个物理处理器进行优化 (ZPX针对各种使用类似HT超线程技术CPU做专门优化)</source>
        <translation>Optimise for processors with several cores or threads (Hyper-Threading and the like)</translation>
    </message>
    <message>
        <source>您选择的目录无效，请重试</source>
        <translation>The folder you chose cannot be used; please choose another</translation>
    </message>
    <message>
        <source>Zepora设置</source>
        <translation>Zepora settings</translation>
    </message>
    <message>
        <source>Zepora输出目录</source>
        <translation>Zepora output folder</translation>
    </message>
    <message>
        <source>Zepora已经处理好了列表中的所有文件，您设置了自动关机功能，如果您不执行取消关机操作，ZPX将会在30秒后自动关闭计算机。</source>
        <translation>Zepora has converted every file in the list. You asked for the computer to be shut down: unless you cancel, it shuts down in 30 seconds.</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>立即关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>取消关机</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>自动关机</source>
        <translation>Shutdown</translation>
    </message>
    <message>
        <source>Zepora 自动关机提醒</source>
        <translation>Zepora shutdown</translation>
    </message>
    <message>
        <source>模式选择</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>当前文件输出描述</source>
        <translation>Output of the current file</translation>
    </message>
    <message>
        <source>文件格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>当前文件转换进度</source>
        <translation>Current file</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>采样率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>帧率(FPS)</source>
        <translation>Rate (FPS)</translation>
    </message>
    <message>
        <source>支持拖拽方式添加文件</source>
        <translation>Drop files here to add them</translation>
    </message>
    <message>
        <source>输出类型</source>
        <translation>Output type</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>文件输出路径</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>帧率FPS</source>
        <translation>FPS</translation>
    </message>
    <message>
        <source>输出路径</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>智能模式 (推荐使用)</source>
        <translation>Smart (recommended)</translation>
    </message>
    <message>
        <source>高级模式 (专家使用)</source>
        <translation>Expert mode</translation>
    </message>
    <message>
        <source>正在转换，确定要停止并退出吗？</source>
        <translation>A conversion is running. Stop it and quit?</translation>
    </message>
    <message>
        <source>重新转换</source>
        <translation>Convert again</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open containing folder</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>添加文件夹...</source>
        <translation>Add folder...</translation>
    </message>
    <message>
        <source>详细信息</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>详细帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>About</translation>
    </message>
    <message>
        <source>技术支持论坛</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>常见移动设备分辨率列表推荐 (主流手机、MP4播放器品牌对照列表)</source>
        <translation>Frame sizes of common phones and players</translation>
    </message>
    <message>
        <source>操作步骤</source>
        <translation>How to</translation>
    </message>
    <message>
        <source>1.单击“添加”按钮或直接使用鼠标拖拽需要转换的文件到列表中</source>
        <translation>1. Click &quot;Add&quot;, or drag the files to convert onto the list</translation>
    </message>
    <message>
        <source>2.在软件右侧的“输出类型”中选择相应的设备，一般选择“手机视频(MP4)”即可，部分手机或MP3仅支持3GP格式视频</source>
        <translation>2. Pick your device under &quot;Output type&quot;; &quot;Phone video (*.MP4)&quot; suits most phones, a few need 3GP</translation>
    </message>
    <message>
        <source>3.最后直接单击“开始转换”按钮软件就会自动处理列表中的每个视频。</source>
        <translation>3. Click &quot;Start&quot; and every video in the list is converted.</translation>
    </message>
    <message>
        <source>Zepora帮助</source>
        <translation>Zepora help</translation>
    </message>
    <message>
        <source>索引</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File</translation>
    </message>
    <message>
        <source>播放时间</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>帧率</source>
        <translation>FPS</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>支持的视频格式 (%1)</source>
        <translation>Video files (%1)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>无视频</source>
        <translation>no video</translation>
    </message>
    <message>
        <source>请选视频影音文件</source>
        <translation>Choose video files</translation>
    </message>
    <message>
        <source>【提示】无法创建输出文件夹：%1</source>
        <translation>[Note] The output folder could not be created: %1</translation>
    </message>
    <message>
        <source>【提示】无法打开文件夹：%1</source>
        <translation>[Note] The folder could not be opened: %1</translation>
    </message>
    <message>
        <source>【提示】无法写入工具：%1</source>
        <translation>[Note] The tools could not be written: %1</translation>
    </message>
    <message>
        <source>【提示】无法生成缩略图：%1</source>
        <translation>[Note] No thumbnail could be made for %1</translation>
    </message>
    <message>
        <source>【提示】上次的文件列表已损坏，已移到：%1</source>
        <translation>[Note] The saved list was damaged and has been moved to %1</translation>
    </message>
    <message>
        <source>Zepora 免费、绿色转换软件</source>
        <translation>Zepora, the free video converter</translation>
    </message>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>退出 ZPX</source>
        <translation>Quit Zepora</translation>
    </message>
    <message>
        <source>同时转换的文件数</source>
        <translation>Files converted at once</translation>
    </message>
    <message>
        <source>画面比例</source>
        <translation>Picture shape</translation>
    </message>
    <message>
        <source>保持原比例，空白处加黑边</source>
        <translation>Keep its shape, add bars</translation>
    </message>
    <message>
        <source>拉伸填满画面</source>
        <translation>Stretch to the frame</translation>
    </message>
    <message>
        <source>完成(有警告)</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>源文件不完整：只有 %1 / %2 秒</source>
        <translation>The source is incomplete: only %1 of %2 s</translation>
    </message>
    <message>
        <source>转换完成：%1 个成功，%2 个有警告</source>
        <translation>Conversion complete: %1 converted, %2 with a warning</translation>
    </message>
    <message>
        <source>转换完成：%1 个成功，%2 个有警告，%3 个失败</source>
        <translation>Conversion complete: %1 converted, %2 with a warning, %3 failed</translation>
    </message>
    <message>
        <source>已经停止：%1 个成功，%2 个有警告</source>
        <translation>Stopped: %1 converted, %2 with a warning</translation>
    </message>
    <message>
        <source>已经停止：%1 个成功，%2 个有警告，%3 个失败</source>
        <translation>Stopped: %1 converted, %2 with a warning, %3 failed</translation>
    </message>
    <message>
        <source>高清手机/平板 (*.MP4)</source>
        <translation>Phone &amp; tablet HD (*.MP4)</translation>
    </message>
    <message>
        <source>原始大小</source>
        <translation>Source size</translation>
    </message>
    <message>
        <source>同源</source>
        <translation>Source rate</translation>
    </message>
    <message>
        <source>最佳画质</source>
        <translation>Best</translation>
    </message>
    <message>
        <source>高画质</source>
        <translation>High</translation>
    </message>
    <message>
        <source>标准画质</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>小文件</source>
        <translation>Small file</translation>
    </message>
    <message>
        <source>大小上限太小，画面无法看清</source>
        <translation>The size limit is too small for a watchable picture</translation>
    </message>
    <message>
        <source>输出文件超过大小上限</source>
        <translation>The output file is over the size limit</translation>
    </message>
    <message>
        <source>大小上限</source>
        <translation>Size limit</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>【提示】这种类型只能用列表中的分辨率</source>
        <translation>[Note] This type takes only the frame sizes of its list</translation>
    </message>
    <message>
        <source>【提示】另一个正在运行的窗口保存着文件列表，这里的列表不会保存</source>
        <translation>[Note] Another running window keeps the file list; this list will not be saved</translation>
    </message>
    <message>
        <source>已经在列表中</source>
        <translation>already in the list</translation>
    </message>
    <message>
        <source>无法打开这个文件名</source>
        <translation>its name cannot be opened</translation>
    </message>
    <message>
        <source>读不出播放时间，不是能转换的视频文件</source>
        <translation>no playing time could be read: not a video that converts</translation>
    </message>
    <message>
        <source>检查文件超时</source>
        <translation>examining it took too long</translation>
    </message>
    <message>
        <source>文件不完整或已损坏</source>
        <translation>the file is incomplete or damaged</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>下次启动时生效</source>
        <translation>on restart</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>确定要清空文件列表吗？</source>
        <translation>Clear the file list?</translation>
    </message>
    <message>
        <source>右键菜单“详细信息”中有详细原因</source>
        <translation>More in “Details” on the list&apos;s menu</translation>
    </message>
    <message>
        <source>上限 %1</source>
        <translation>Limit %1</translation>
    </message>
    <message>
        <source>只有输出 MP4 的类型可以限制文件大小</source>
        <translation>Only the types that make MP4 can be held to a size limit</translation>
    </message>
    <message>
        <source>【提示】大小上限应为大于 0 的数 (MB)，例如 16 或 12.5</source>
        <translation>[Tip] The size limit is a number of MB above 0, such as 16 or 12.5</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>【提示】没有程序能打开它，文件在：%1</source>
        <translation>[Tip] No program could open it; the file is at: %1</translation>
    </message>
    <message>
        <source>输出文件：%1</source>
        <translation>Output file: %1</translation>
    </message>
    <message>
        <source>%1：%2 最多能容纳这个文件的 %3，整个文件至少需要 %4</source>
        <translation>%1: %2 holds at most %3 of this file; the whole of it needs at least %4</translation>
    </message>
    <message>
        <source>超出上限</source>
        <translation>Over limit</translation>
    </message>
    <message>
        <source>预计输出约 %1：视频 %2 kbit/s，音频 %3 kbit/s</source>
        <translation>Output of about %1: video %2 kbit/s, sound %3 kbit/s</translation>
    </message>
    <message>
        <source>在 %1 的上限之内，视频 %2 kbit/s</source>
        <translation>Fits within the %1 limit at video %2 kbit/s</translation>
    </message>
    <message>
        <source>正在试转几段画面，估计还会更准</source>
        <translation>A few pieces are being encoded as a sample; the estimate will get closer</translation>
    </message>
    <message>
        <source>按当前设置预计输出共 %1（%2 个文件）</source>
        <translation>With these settings the output comes to about %1 (%2 files)</translation>
    </message>
    <message>
        <source>，%1 个超出大小上限</source>
        <translation>, %1 over the size limit</translation>
    </message>
    <message>
        <source>片段不在文件的长度之内</source>
        <translation>The part lies outside the file</translation>
    </message>
    <message>
        <source>转换片段…</source>
        <translation>Convert a part…</translation>
    </message>
    <message>
        <source>转换片段</source>
        <translation>Convert a part</translation>
    </message>
    <message>
        <source>开始：</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>结束：</source>
        <translation>End:</translation>
    </message>
    <message>
        <source>设为开始</source>
        <translation>Start here</translation>
    </message>
    <message>
        <source>设为结束</source>
        <translation>End here</translation>
    </message>
    <message>
        <source>整个文件</source>
        <translation>Whole file</translation>
    </message>
    <message>
        <source>时间可写成 秒、分:秒 或 时:分:秒；结束留空即到文件末尾</source>
        <translation>Type a time as seconds, m:ss or h:mm:ss; leave the end empty for the end of the file</translation>
    </message>
    <message>
        <source>文件长度 %1</source>
        <translation>File length %1</translation>
    </message>
    <message>
        <source>无法显示这一时刻的画面</source>
        <translation>No picture can be shown for this time</translation>
    </message>
    <message>
        <source>“%1”不是时间：请写成 秒、分:秒 或 时:分:秒</source>
        <translation>“%1” is not a time: type seconds, m:ss or h:mm:ss</translation>
    </message>
    <message>
        <source>结束必须晚于开始</source>
        <translation>The end must come after the start</translation>
    </message>
    <message>
        <source>开始超出了文件的长度（%1）</source>
        <translation>The start lies beyond the end of the file (%1)</translation>
    </message>
    <message>
        <source>只转换片段 %1（文件长度 %2）</source>
        <translation>Converts the part %1 only (file length %2)</translation>
    </message>
    <message>
        <source>片段 %1</source>
        <translation>Part %1</translation>
    </message>
    <message>
        <source>源文件不完整：只有 %1 秒</source>
        <translation>The source is incomplete: only %1 s</translation>
    </message>
    <message>
        <source>临时文件夹空间已满</source>
        <translation>The temporary folder is full</translation>
    </message>
    <message>
        <source>预计大小</source>
        <translation>Est. size</translation>
    </message>
</context>
</TS>
